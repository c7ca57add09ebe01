; Stack and B flag: PHP on a fresh processor, PHP after PLP of 0, BRK into
; a handler that pushes its own PHP, RTI back, PHP again, then an IRQ whose
; handler saves what the sequence pushed. Ends at 'done'; the test raises the IRQ at 'waitirq'.
        .setcpu "6502X"
        .export done, waitirq, irq, brkhandler, out

        .code
start:  ldx #$FF
        txs
        php                     ; no BRK has run: bit 4 is pushed set all the same
        pla
        sta out+0
        lda #$00
        pha
        plp                     ; every flag clear
        php                     ; pushes 0x30: bits 4 and 5 are no flags
        pla
        sta out+6
        lda #$A5
        brk
        .byte $EA               ; the byte BRK skips
        php                     ; after BRK and RTI
        pla
        sta out+2
        tsx
        stx out+3
        cli
waitirq:
        jmp waitirq
done:   jmp done

brkhandler:
        php
        pla
        sta out+1
        tsx
        lda $0101,x             ; the status BRK pushed
        sta out+4
        rti

irq:    tsx
        lda $0101,x             ; the status the IRQ sequence pushed
        sta out+5
        lda #<done
        sta $0102,x
        lda #>done
        sta $0103,x
        rti

out:    .res 8
