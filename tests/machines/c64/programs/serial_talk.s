; KERNAL program talking to the drive_serial drive ROM over CIA 2 port A
; (ATN out bit 3, CLK out bit 4, DATA out bit 5, CLK in bit 6, DATA in
; bit 7). 11 = 1 once the drive acknowledged ATN; the drive's answers go to
; 0400-0407; 10 = 1 at the end.
pa   = $dd00
ddra = $dd02

.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $10
        sta $11
        sta pa
        lda #$38
        sta ddra
        ldx #0          ; let the drive set up first
wait1:  dex
        bne wait1
        lda #$08        ; ATN low
        sta pa
ack:    bit pa          ; the acknowledge: DATA low
        bmi ack
        lda #1
        sta $11
taken:  bit pa          ; the drive has dropped it: DATA high
        bpl taken
        lda #$00
        sta pa
        ldx #0
wait2:  dex
        bne wait2
next:   lda message,x
        jsr send
        jsr receive
        sta $0400,x
        inx
        cpx #8
        bne next
        lda #1
        sta $10
idle:   jmp idle

send:   sta $12
        ldy #8
sbit:   asl $12
        lda #$00
        bcs one
        lda #$20        ; a 0: DATA low
one:    sta pa
        ora #$08        ; strobe: ATN low
        sta pa
sdown:  bit pa          ; wait for the answer: CLK low
        bvs sdown
        lda #$00
        sta pa
sup:    bit pa          ; wait for CLK high
        bvc sup
        dey
        bne sbit
        rts

receive:
        ldy #8
rbit:   bit pa          ; wait for the strobe: CLK low
        bvs rbit
        lda pa
        asl             ; carry = DATA
        rol $13
        lda #$08        ; answer: ATN low
        sta pa
rup:    bit pa          ; wait for CLK high
        bvc rup
        lda #$00
        sta pa
        dey
        bne rbit
        lda $13
        rts

message: .byte "KOLVEN", $00, $ff
nmi:
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
