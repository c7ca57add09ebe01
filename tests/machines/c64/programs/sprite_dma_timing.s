; Times the same busy loop from raster line 58 to about line 92 with CIA 1's
; timer A, the display off (no bad lines): with no sprite, with sprite 0, and
; with sprites 0 and 1, both at Y 60 so their fetches run on lines 60-80.
; The readings, counted down from FFFF, go to 10/11, 12/13 and 14/15; 16 is
; set when all three are taken.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $16
        lda #$0b
        sta $d011
        lda #60
        sta $d001
        sta $d003
        lda #$00
        jsr measure
        sta $10
        sty $11
        lda #$01
        jsr measure
        sta $12
        sty $13
        lda #$03
        jsr measure
        sta $14
        sty $15
        lda #1
        sta $16
idle:   jmp idle
; A: the sprites to enable for this measurement.
measure:
        sta $d015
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
        ldy #8
outer:  ldx #50
inner:  dex
        bne inner
        dey
        bne outer
        lda #$00
        sta $dc0e       ; stop
        lda $dc04
        ldy $dc05
        rts
nmi:    rti
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
