; Fills video memory, then keeps showing the mode that 02 asks for, in the
; bits of the mode table (ECM 40, BMM 20, MCM 10); 03 is set once the
; memory is filled.
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $03
        jsr setup_video
        lda #1
        sta $03
show:   lda $02
        and #$60
        ora #$1b
        sta $d011
        lda $02
        and #$10
        ora #$08
        sta $d016
        jmp show
nmi:
irq:    rti

.include "video_fill.inc"

.segment "VECTORS"
        .word nmi, reset, irq
