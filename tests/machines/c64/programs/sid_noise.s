; Reads voice 3's noise through OSC3 the way games draw random numbers:
; sixteen reads, one every few hundred cycles, stored from $0400.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #$ff
        sta $d40e
        sta $d40f
        lda #$80
        sta $d412
        ldx #0
next:   lda $d41b
        sta $0400,x
        ldy #60
wait:   dey
        bne wait
        inx
        cpx #16
        bne next
        lda #1
        sta $0410
loop:   jmp loop
nmi:    rti
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
