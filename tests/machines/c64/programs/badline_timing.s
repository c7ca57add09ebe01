; Times the same busy loop across raster line 59 with CIA 1's timer A, first
; with the display off (no bad lines), then with it on (59 is a bad line):
; the readings, counted down from FFFF, go to 10/11 and 12/13; 14 is set
; when both are taken.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $14
        lda #$0b
        sta $d011
        jsr measure
        sta $10
        sty $11
        lda #$1b
        sta $d011
        jsr measure
        sta $12
        sty $13
        lda #1
        sta $14
idle:   jmp idle
; From line 0, so line 48 latches the display switch just written.
measure:
wait0:  lda $d012
        bne wait0
        lda $d011
        bmi wait0
wait58: lda $d012
        cmp #58
        bne wait58
        lda #$ff
        sta $dc04
        sta $dc05
        lda #$11        ; load and start
        sta $dc0e
        ldx #40
loop:   dex
        bne loop
        lda #$00
        sta $dc0e       ; stop
        lda $dc04
        ldy $dc05
        rts
nmi:    rti
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
