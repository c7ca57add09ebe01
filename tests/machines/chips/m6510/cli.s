; The previous-I rule seen from a program. The IRQ input is set before the
; first cycle: SEI, the first instruction, is still interrupted; after CLI
; exactly one INC runs before the IRQ comes. The handler records the return
; address, the pushed status and the count for each entry.
        .setcpu "6502X"
        .export done, irq, start, afterCli, out

        .code
start:  sei
        ldx #$FF
        txs
        lda #0
        sta count
        cli
afterCli:
        inc count
        inc count
        inc count
done:   jmp done

irq:    tsx
        ldy out
        lda $0102,x             ; return address
        sta out+1,y
        lda $0103,x
        sta out+2,y
        lda $0101,x             ; pushed status
        sta out+3,y
        lda count
        sta out+4,y
        tya
        clc
        adc #4
        sta out
        lda $0101,x
        ora #$04                ; back with I set: one entry per window
        sta $0101,x
        cpy #4
        bcs :+
        rti
:       lda #<done
        sta $0102,x
        lda #>done
        sta $0103,x
        rti

count:  .byte 0
out:    .res 9
