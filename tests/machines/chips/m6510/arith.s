; Arithmetic and flag exerciser: every value against every operand, for the
; four combinations of carry and decimal mode, through ADC, SBC, RRA, ISC,
; CMP and ARR. Each run stores A, the status and the memory operand at
; (ptr) and moves on by three bytes. Ends at the label 'done'.
        .setcpu "6502X"
        .export done, results

NVALUES   = 12
NOPERANDS = 12

        .zeropage
ptr:      .res 2
operand:  .res 1
flagidx:  .res 1
savex:    .res 1
savey:    .res 1

        .code
.macro EXERCISE insn, arg, immediate
        .local floop, aloop, bloop, site
        lda #0
        sta flagidx
floop:  ldx #0
aloop:  ldy #0
bloop:  lda operands,y
        sta operand
        .if immediate
        sta site+1              ; the immediate form takes the operand here
        .endif
        stx savex
        ldx flagidx
        lda flagvals,x
        pha
        ldx savex
        lda values,x
        plp
site:   insn arg
        php
        cld                     ; the pointer arithmetic below is binary
        sty savey
        ldy #0
        sta (ptr),y
        iny
        pla
        sta (ptr),y
        iny
        lda operand
        sta (ptr),y
        ldy savey
        lda ptr
        clc
        adc #3
        sta ptr
        bcc :+
        inc ptr+1
:       iny
        cpy #NOPERANDS
        bne bloop
        inx
        cpx #NVALUES
        bne aloop
        inc flagidx
        lda flagidx
        cmp #4
        bne floop
.endmacro

start:  ldx #$FF
        txs
        lda #<results
        sta ptr
        lda #>results
        sta ptr+1
        EXERCISE adc, operand, 0
        EXERCISE sbc, operand, 0
        EXERCISE rra, operand, 0
        EXERCISE isc, operand, 0
        EXERCISE cmp, operand, 0
        EXERCISE arr, #0, 1
done:   jmp done

values:   .byte $00, $01, $09, $0F, $10, $46, $58, $7F, $80, $99, $A5, $FF
operands: .byte $00, $01, $09, $12, $1F, $46, $50, $7F, $80, $99, $DA, $FF
; Status bytes pulled before each run: carry and decimal, I set, B left alone.
flagvals: .byte $04, $05, $0C, $0D

        .res 16
results:
