; EI, HALT, interrupt modes and NMI. The program asks the test for each
; interrupt by writing to port FEh: 1 raises the maskable line until it is
; taken, 20h + n raises an NMI after n more instructions. Handlers count
; their calls on ports 11h (IM 0 and IM 1), 12h (IM 2) and 13h (NMI).
; Ends with DI and HALT.

        org 0
        jp start
        ds 38h-$
        push af                 ; IM 0 and IM 1 (RST 38h)
        ld a,(count1)
        inc a
        ld (count1),a
        out (11h),a
        pop af
        ei
        reti
        ds 66h-$
        push af                 ; NMI
        push bc
        ld a,(countn)
        inc a
        ld (countn),a
        out (13h),a
        ld a,i                  ; P/V shows IFF2, kept through the NMI
        push af
        pop bc
        ld a,c
        out (13h),a
        pop bc
        pop af
        retn
        ds 100h-$

start:  ld sp,0F000h
        ; the instruction after EI runs before the interrupt
        im 1
        ld a,1
        out (0FEh),a
        ei
        ld b,5
        nop
        ; a pending request waits through DI, then wakes HALT in IM 0
        di
        im 0
        ld a,1
        out (0FEh),a
        nop
        nop
        ei
        halt
        inc b
        ; IM 2 through the vector at I * 256 + FFh
        di
        ld a,12h
        ld i,a
        im 2
        ld hl,im2
        ld (12FFh),hl
        ld a,1
        out (0FEh),a
        ei
        nop
        nop
        ; an NMI wakes HALT with interrupts off and returns after it
        di
        ld a,23h
        out (0FEh),a
        halt
        inc c
        ; an NMI while interrupts are on keeps IFF2; RETN restores IFF1
        ei
        nop
        ld a,20h
        out (0FEh),a
        nop
        ld a,i
        push af
        pop de
        ; an interrupt taken right after LD A,I: P/V reads 0
        di
        im 1
        ld a,1
        out (0FEh),a
        ei
        ld a,i
        push af
        pop de
        di
        halt

im2:    push af
        ld a,(count2)
        inc a
        ld (count2),a
        out (12h),a
        pop af
        ei
        reti

count1: db 0
count2: db 0
countn: db 0
