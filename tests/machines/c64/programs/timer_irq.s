; Timer A of CIA 1 runs continuously with latch 999 and interrupts on every
; underflow; the IRQ handler counts them in 05/06 and acknowledges each.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $05
        sta $06
        lda #<999
        sta $dc04
        lda #>999
        sta $dc05
        lda #$81
        sta $dc0d
        lda #$11
        sta $dc0e
        cli
idle:   jmp idle
irq:    pha
        lda $dc0d
        inc $05
        bne done
        inc $06
done:   pla
        rti
nmi:    rti
.segment "VECTORS"
        .word nmi, reset, irq
