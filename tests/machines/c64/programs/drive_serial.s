; Drive ROM for the serial-bus exchange. The C64 pulls ATN; the drive's
; ATN acknowledge holds DATA low at once and the ATN interrupt sets 10.
; The drive then drops the acknowledge and receives eight bytes (C64 strobes
; with ATN, data on DATA, the drive answers each bit on CLK), storing them at
; 0300 and counting them in 11, and sends each back EOR A5 (drive strobes
; with CLK, data on DATA, the C64 answers on ATN). Bits go high first; a
; released line is a 1.
pb    = $1800
pa    = $1801
ddrb  = $1802
ier   = $180e

.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $10
        sta $11
        lda #$1a        ; DATA out, CLK out, ATN acknowledge
        sta ddrb
        lda #$00        ; lines released, acknowledge armed
        sta pb
        lda #$82        ; interrupt on ATN
        sta ier
        cli
idle:   lda $10
        beq idle
        sei
        lda #$02        ; no more ATN interrupts
        sta ier
        lda #$10        ; acknowledge off
        sta pb
atnup:  lda pb
        bmi atnup
        ldx #0
next:   jsr receive
        sta $0300,x
        inc $11
        eor #$a5
        jsr send
        inx
        cpx #8
        bne next
done:   jmp done

receive:
        ldy #8
rbit:   lda pb          ; wait for ATN low
        bpl rbit
        lda pb
        lsr             ; carry = DATA low
        rol $12
        lda #$18        ; answer: CLK low
        sta pb
rup:    lda pb          ; wait for ATN high
        bmi rup
        lda #$10
        sta pb
        dey
        bne rbit
        lda $12
        eor #$ff
        rts

send:   sta $13
        ldy #8
sbit:   asl $13
        lda #$10
        bcs one
        ora #$02        ; a 0: DATA low
one:    sta pb
        ora #$08        ; strobe: CLK low
        sta pb
sdown:  lda pb          ; wait for the answer: ATN low
        bpl sdown
        lda #$10
        sta pb
sup:    lda pb          ; wait for ATN high
        bmi sup
        dey
        bne sbit
        rts

irq:    pha
        lda pa          ; clears the ATN flag and the interrupt
        lda #1
        sta $10
        pla
        rti
nmi:    rti
.segment "VECTORS"
        .word nmi, reset, irq
