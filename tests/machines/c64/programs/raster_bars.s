; Raster interrupts at lines 100 and 150 turn the border red and blue; the
; handler counts its calls in 05 and keeps the next bar in 06.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #$7f
        sta $dc0d       ; CIA 1 stays quiet
        lda #$1b
        sta $d011
        lda #100
        sta $d012
        lda #0
        sta $05
        sta $06
        lda #$01
        sta $d01a
        cli
idle:   jmp idle
irq:    pha
        lda $06
        bne blue
        lda #2
        sta $d020
        lda #150
        sta $d012
        lda #1
        sta $06
        jmp ack
blue:   lda #6
        sta $d020
        lda #100
        sta $d012
        lda #0
        sta $06
ack:    lda #$01
        sta $d019
        inc $05
        pla
        rti
nmi:    rti
.segment "VECTORS"
        .word nmi, reset, irq
