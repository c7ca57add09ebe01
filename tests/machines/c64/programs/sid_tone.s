; Plays voice 1 as a pulse tone at frequency word $1D45 (440 Hz on a PAL
; clock): full sustain, volume 15, then loops forever.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        ldx #$18
        lda #0
clear:  sta $d400,x
        dex
        bpl clear
        lda #$45
        sta $d400
        lda #$1d
        sta $d401
        lda #$00
        sta $d402
        lda #$08
        sta $d403
        lda #$00
        sta $d405
        lda #$f0
        sta $d406
        lda #$0f
        sta $d418
        lda #$41
        sta $d404
loop:   jmp loop
nmi:    rti
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
