; Scans the keyboard matrix for ever: row n (PA line n low) read from port B
; into 10+n.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #$ff
        sta $dc02
        lda #$00
        sta $dc03
scan:   ldx #0
        lda #$fe
row:    sta $dc00
        ldy $dc01
        sty $10,x
        sec
        rol a
        inx
        cpx #8
        bne row
        jmp scan
nmi:    rti
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
