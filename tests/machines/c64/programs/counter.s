; Counts in RAM: 02/03 count loop passes, 04 counts NMIs, 05 counts IRQs
; (each acknowledged by reading CIA 1's ICR).
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
loop:   inc $02
        bne loop
        inc $03
        jmp loop
nmi:    inc $04
        rti
irq:    pha
        inc $05
        lda $dc0d
        pla
        rti
.segment "VECTORS"
        .word nmi, reset, irq
