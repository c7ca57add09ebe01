; Drive ROM: steps out to track 1, then reads tracks 1-35 through VIA 2's
; port A, waiting for byte ready like a real drive. Each track is read as
; eight 1 KB chunks into 0400-07FF; after a chunk, 10 is incremented and
; the drive waits until the test copies 10 into 11. 12 holds the track.
pb    = $1c00
pa    = $1c01
ddrb  = $1c02
ddra  = $1c03
acr   = $1c0b
pcr   = $1c0c
phase = $13
ptr   = $20

.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #0
        sta $10
        sta $11
        sta phase
        lda #$6f        ; stepper, motor, LED and speed zone out
        sta ddrb
        lda #$00
        sta ddra
        lda #$0c        ; motor and LED on
        sta pb
        lda #$01        ; port A latches the byte under the head
        sta acr
        lda #$0e        ; byte ready on
        sta pcr
        ldx #84
out:    jsr stepout
        dex
        bne out
        lda #1
        sta $12
track:  ldx #8
chunk:  ldy #0
        sty ptr
        lda #$04
        sta ptr+1
byte:   bvc byte
        clv
        lda pa
        sta (ptr),y
        iny
        bne byte
        inc ptr+1
        lda ptr+1
        cmp #$08
        bne byte
        inc $10
wait:   lda $11
        cmp $10
        bne wait
        dex
        bne chunk
        jsr stepin
        jsr stepin
        inc $12
        lda $12
        cmp #36
        bne track
done:   jmp done

stepin: inc phase
        jmp setphase
stepout:
        dec phase
setphase:
        lda phase
        and #3
        ora #$0c
        sta pb
        rts

nmi:
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
