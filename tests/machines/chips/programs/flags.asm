; Flag exerciser. Runs every instruction of each group over tables of A,
; operand and F values, folds A, F, BC, DE, HL and the scratch byte into a
; CRC-16 per group and writes each group's CRC to port F0h (high byte, then
; low). Ends with HALT.
;
; Group record: count, mode, then per instruction 4 bytes (NOP-padded) and
; the offset of its immediate byte (0 for none).
; Modes: 0 HL, IX, IY point at the scratch byte, B = C = D = E = operand;
;        1 HL = IX = IY = A:operand, BC = operand:A, DE = operand:operand;
;        2 HL = scratch, DE = scratch + 100h, B = C = operand.

SCRATCH: equ 0C000h
CRCHI:   equ 0E0h            ; CRC table: high bytes at E000h, low at E100h

        org 0
        jp start

        ds 100h-$
start:  ld sp,0F000h
        call mktab
        ld hl,groups
gloop:  ld a,(hl)
        or a
        jr z,done
        ld (icount),a
        inc hl
        ld a,(hl)
        ld (mode),a
        inc hl
        ld de,0FFFFh
        ld (crc),de
iloop:  ld de,slot
        ld bc,4
        ldir
        ld a,(hl)
        ld (immpos),a
        inc hl
        ld (gptr),hl
        call sweep
        ld hl,(gptr)
        ld a,(icount)
        dec a
        ld (icount),a
        jr nz,iloop
        ld de,(crc)
        ld a,d
        out (0F0h),a
        ld a,e
        out (0F0h),a
        jr gloop
done:   di
        halt

; All combinations of the three value tables.
sweep:  xor a
        ld (ai),a
sa:     xor a
        ld (vi),a
sv:     xor a
        ld (fi),a
sf:     call one
        ld hl,fi
        inc (hl)
        ld a,(hl)
        cp NF
        jr nz,sf
        ld hl,vi
        inc (hl)
        ld a,(hl)
        cp NV
        jr nz,sv
        ld hl,ai
        inc (hl)
        ld a,(hl)
        cp NA
        jr nz,sa
        ret

; Looks up table entry (index at (HL)) of the table at DE; result in A.
pick:   ld a,(hl)
        ex de,hl
        add a,l
        ld l,a
        ld a,0
        adc a,h
        ld h,a
        ld a,(hl)
        ret

one:    ld hl,ai
        ld de,avals
        call pick
        ld (aval),a
        ld hl,vi
        ld de,vvals
        call pick
        ld (vval),a
        ld hl,fi
        ld de,fvals
        call pick
        ld (fval),a
        ; the operand in memory and, when the instruction has one, inline
        ld a,(vval)
        ld (SCRATCH),a
        ld a,(immpos)
        or a
        jr z,noimm
        ld e,a
        ld d,0
        ld hl,slot
        add hl,de
        ld a,(vval)
        ld (hl),a
noimm:  ; register image: AF, BC, DE, HL, IX, IY
        ld a,(aval)
        ld (img+1),a
        ld a,(fval)
        ld (img),a
        ld a,(vval)
        ld b,a
        ld c,a
        ld (img+2),bc
        ld (img+4),bc
        ld hl,SCRATCH
        ld a,(mode)
        or a
        jr z,mode0
        dec a
        jr z,mode1
        ld (img+6),hl           ; mode 2
        ld (img+8),hl
        ld (img+10),hl
        inc h
        ld (img+4),hl
        jr setregs
mode1:  ld a,(aval)
        ld h,a
        ld a,(vval)
        ld l,a
        ld (img+6),hl
        ld (img+8),hl
        ld (img+10),hl
        ld b,a
        ld a,(aval)
        ld c,a
        ld (img+2),bc
        jr setregs
mode0:  ld (img+6),hl
        ld (img+8),hl
        ld (img+10),hl
setregs:
        ld (stack),sp
        ld sp,img
        pop af
        pop bc
        pop de
        pop hl
        pop ix
        pop iy
        ld sp,(stack)
        call slot
        ld (result+6),hl
        push af
        pop hl
        ld (result),hl
        ld (result+2),bc
        ld (result+4),de
        ld a,(SCRATCH)
        ld (result+8),a
        ; fold the nine result bytes into the group's CRC
        ld hl,result
        ld b,9
fold:   ld a,(hl)
        push hl
        call crcbyte
        pop hl
        inc hl
        djnz fold
        ret

; CRC-16 (polynomial 1021h) of one more byte in A, table driven.
crcbyte:
        ld de,(crc)
        xor d
        ld l,a
        ld h,CRCHI
        ld a,(hl)
        xor e
        ld d,a
        inc h
        ld e,(hl)
        ld (crc),de
        ret

mktab:  ld b,0
mk1:    ld h,b
        ld l,0
        ld c,8
mk2:    add hl,hl
        jr nc,mk3
        ld a,h
        xor 10h
        ld h,a
        ld a,l
        xor 21h
        ld l,a
mk3:    dec c
        jr nz,mk2
        ex de,hl
        ld h,CRCHI
        ld l,b
        ld (hl),d
        inc h
        ld (hl),e
        inc b
        jr nz,mk1
        ret

NA:      equ 6
NV:      equ 6
NF:      equ 4
avals:  db 00h, 0Fh, 7Fh, 80h, 99h, 0FFh
vvals:  db 00h, 01h, 10h, 7Fh, 80h, 0FFh
fvals:  db 00h, 01h, 12h, 0FFh

groups:
        ; ALU with a register
        db 8, 0
        db 80h,0,0,0,0, 88h,0,0,0,0, 90h,0,0,0,0, 98h,0,0,0,0
        db 0A0h,0,0,0,0, 0A8h,0,0,0,0, 0B0h,0,0,0,0, 0B8h,0,0,0,0
        ; ALU with (HL)
        db 8, 0
        db 86h,0,0,0,0, 8Eh,0,0,0,0, 96h,0,0,0,0, 9Eh,0,0,0,0
        db 0A6h,0,0,0,0, 0AEh,0,0,0,0, 0B6h,0,0,0,0, 0BEh,0,0,0,0
        ; ALU with an immediate
        db 8, 0
        db 0C6h,0,0,0,1, 0CEh,0,0,0,1, 0D6h,0,0,0,1, 0DEh,0,0,0,1
        db 0E6h,0,0,0,1, 0EEh,0,0,0,1, 0F6h,0,0,0,1, 0FEh,0,0,0,1
        ; ALU with index halves and (IX+d), (IY+d)
        db 6, 0
        db 0DDh,84h,0,0,0, 0FDh,8Dh,0,0,0, 0DDh,96h,0,0,0, 0FDh,9Eh,0,0,0
        db 0DDh,0A5h,0,0,0, 0FDh,0BEh,0,0,0
        ; INC and DEC
        db 12, 0
        db 04h,0,0,0,0, 05h,0,0,0,0, 0Ch,0,0,0,0, 0Dh,0,0,0,0
        db 3Ch,0,0,0,0, 3Dh,0,0,0,0, 34h,0,0,0,0, 35h,0,0,0,0
        db 0DDh,34h,0,0,0, 0FDh,35h,0,0,0, 0DDh,24h,0,0,0, 0FDh,2Dh,0,0,0
        ; rotates of A
        db 4, 0
        db 07h,0,0,0,0, 0Fh,0,0,0,0, 17h,0,0,0,0, 1Fh,0,0,0,0
        ; rotates and shifts on a register, (HL) and (IX+d)
        db 16, 0
        db 0CBh,00h,0,0,0, 0CBh,08h,0,0,0, 0CBh,10h,0,0,0, 0CBh,18h,0,0,0
        db 0CBh,20h,0,0,0, 0CBh,28h,0,0,0, 0CBh,30h,0,0,0, 0CBh,38h,0,0,0
        db 0CBh,06h,0,0,0, 0CBh,1Eh,0,0,0, 0CBh,36h,0,0,0, 0CBh,3Fh,0,0,0
        db 0DDh,0CBh,0,06h,0, 0FDh,0CBh,0,1Eh,0, 0DDh,0CBh,0,2Eh,0, 0FDh,0CBh,0,31h,0
        ; BIT, RES and SET
        db 13, 0
        db 0CBh,40h,0,0,0, 0CBh,47h,0,0,0, 0CBh,7Fh,0,0,0, 0CBh,46h,0,0,0
        db 0CBh,7Eh,0,0,0, 0CBh,80h,0,0,0, 0CBh,0C7h,0,0,0, 0CBh,86h,0,0,0
        db 0CBh,0FEh,0,0,0, 0DDh,0CBh,0,46h,0, 0FDh,0CBh,0,7Eh,0, 0DDh,0CBh,0,0C6h,0
        db 0DDh,0CBh,0,80h,0
        ; DAA, CPL, SCF, CCF, NEG
        db 5, 0
        db 27h,0,0,0,0, 2Fh,0,0,0,0, 37h,0,0,0,0, 3Fh,0,0,0,0, 0EDh,44h,0,0,0
        ; 16-bit arithmetic
        db 14, 1
        db 09h,0,0,0,0, 19h,0,0,0,0, 29h,0,0,0,0
        db 0EDh,42h,0,0,0, 0EDh,4Ah,0,0,0, 0EDh,52h,0,0,0, 0EDh,5Ah,0,0,0
        db 0EDh,62h,0,0,0, 0EDh,6Ah,0,0,0, 0DDh,09h,0,0,0, 0FDh,29h,0,0,0
        db 0DDh,19h,0,0,0, 03h,0,0,0,0, 0Bh,0,0,0,0
        ; block and digit instructions
        db 10, 2
        db 0EDh,0A0h,0,0,0, 0EDh,0A8h,0,0,0, 0EDh,0A1h,0,0,0, 0EDh,0A9h,0,0,0
        db 0EDh,0A2h,0,0,0, 0EDh,0AAh,0,0,0, 0EDh,0A3h,0,0,0, 0EDh,0ABh,0,0,0
        db 0EDh,67h,0,0,0, 0EDh,6Fh,0,0,0
        ; port input
        db 4, 2
        db 0EDh,40h,0,0,0, 0EDh,70h,0,0,0, 0EDh,78h,0,0,0, 0DBh,0,0,0,1
        db 0

; variables
icount: db 0
mode:   db 0
immpos: db 0
gptr:   dw 0
crc:    dw 0
ai:     db 0
vi:     db 0
fi:     db 0
aval:   db 0
vval:   db 0
fval:   db 0
stack:  dw 0
img:    ds 12
result: ds 9
slot:   ds 4
        ret
