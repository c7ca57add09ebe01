; Text screen from filled video memory, with sprites 0, 1, 2 and 7 placed to
; overlap each other and the text (1 multicolour, X-expanded and behind the
; text; 2 Y-expanded and beyond X 255). Both collision interrupts are on:
; the handler ORs D019 into 12, the sprite-sprite register into 10 and the
; sprite-background register into 11, and counts its calls in 13.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #$7f
        sta $dc0d       ; CIA 1 stays quiet
        jsr setup_video
        ldx #7
pointer:
        txa
        ora #$c0        ; sprite n's data at 3000 + n * 64
        sta $07f8,x
        dex
        bpl pointer
        ldx #0
regs:   ldy registers,x
        bmi ready
        lda registers+1,x
        sta $d000,y
        inx
        inx
        bne regs
ready:  lda #0
        sta $10
        sta $11
        sta $12
        sta $13
        lda #$1b
        sta $d011
        lda #$08
        sta $d016
        cli
idle:   jmp idle

irq:    pha
        lda $d019
        ora $12
        sta $12
        lda $d01e
        ora $10
        sta $10
        lda $d01f
        ora $11
        sta $11
        lda #$06
        sta $d019
        inc $13
        pla
        rti
nmi:    rti

; Register, value; ends at a register with bit 7 set.
registers:
        .byte 0, 100, 1, 100        ; sprite 0 at 100, 100
        .byte 2, 110, 3, 105        ; sprite 1 at 110, 105
        .byte 4, 44, 5, 180         ; sprite 2 at 300 (with bit 2 of 16), 180
        .byte 14, 20, 15, 40        ; sprite 7 at 20, 40
        .byte 16, $04
        .byte 39, 1, 40, 3, 41, 10, 46, 7
        .byte 37, 8, 38, 13         ; sprite multicolours
        .byte 23, $04               ; Y expansion
        .byte 27, $02               ; behind the text
        .byte 28, $02               ; multicolour
        .byte 29, $02               ; X expansion
        .byte 26, $06               ; both collision interrupts
        .byte 21, $87               ; enable
        .byte $ff

.include "video_fill.inc"

.segment "VECTORS"
        .word nmi, reset, irq
