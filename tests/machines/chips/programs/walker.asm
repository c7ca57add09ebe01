; Opcode walker. For each of the six tables (main, CB, ED, DD, FD and the
; indexed CB pages of DD and FD) it runs every opcode that returns to the
; next instruction once, from registers derived from the opcode, in a slot
; followed by NOP padding and a jump back. Jumps, calls, returns, restarts
; and HALT are skipped. Pointers aim at free memory: HL C000h, DE D000h,
; BC 4, IX C080h, IY D080h, absolute operands 0000h. Writes the number of
; each finished table to port F1h and, at the end, the count of opcodes run
; to port F2h (low byte, then high). Ends with HALT.

        org 0
        jp start
        ds 100h-$

start:  ld sp,0F000h
        ld hl,tables
tloop:  ld a,(hl)               ; prefix length, FFh ends
        cp 0FFh
        jr z,done
        ld (plen),a
        inc hl
        ld de,prefix
        ld bc,3
        ldir
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld (skip),de
        ld (tptr),hl
        xor a
        ld (opc),a
oloop:  call skipped
        jr z,next
        call build
        call run
next:   ld hl,opc
        inc (hl)
        jr nz,oloop
        ld hl,tdone
        inc (hl)
        ld a,(hl)
        out (0F1h),a
        ld hl,(tptr)
        jr tloop
done:   ld hl,(ran)
        ld a,l
        out (0F2h),a
        ld a,h
        out (0F2h),a
        di
        halt

; Z set when the opcode is in the table's skip list (count, then opcodes).
skipped:
        ld hl,(skip)
        ld b,(hl)
        inc b
        dec b
        jr z,notfound
        inc hl
        ld a,(opc)
sk1:    cp (hl)
        ret z
        inc hl
        djnz sk1
notfound:
        or 1                    ; clears Z
        ret

; Slot: prefix bytes, opcode, three zero bytes, JP back.
build:  ld hl,prefix
        ld de,slot
        ld a,(plen)
        or a
        jr z,b1
        ld c,a
        ld b,0
        ldir
b1:     ld a,(opc)
        ld (de),a
        inc de
        xor a
        ld (de),a
        inc de
        ld (de),a
        inc de
        ld (de),a
        inc de
        ld a,0C3h
        ld (de),a
        inc de
        ld hl,back
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        ret

run:    push hl                 ; a spare word for EX (SP) to exchange with
        ld (savesp),sp
        ld a,(opc)
        ld h,a
        xor 0A5h
        ld l,a
        push hl
        pop af
        ld bc,4
        ld de,0D000h
        ld hl,0C000h
        ld ix,0C080h
        ld iy,0D080h
        jp slot
back:   ld sp,(savesp)
        pop hl
        ld hl,(ran)
        inc hl
        ld (ran),hl
        ret

tables: db 0, 0, 0, 0
        dw skipmain
        db 1, 0CBh, 0, 0
        dw skipnone
        db 1, 0EDh, 0, 0
        dw skiped
        db 1, 0DDh, 0, 0
        dw skipmain
        db 1, 0FDh, 0, 0
        dw skipmain
        db 3, 0DDh, 0CBh, 0
        dw skipnone
        db 3, 0FDh, 0CBh, 0
        dw skipnone
        db 0FFh

skipnone:
        db 0
skipmain:
        db 43
        db 10h, 18h, 20h, 28h, 30h, 38h, 76h
        db 0C0h, 0C2h, 0C3h, 0C4h, 0C7h, 0C8h, 0C9h, 0CAh, 0CCh, 0CDh, 0CFh
        db 0D0h, 0D2h, 0D4h, 0D7h, 0D8h, 0DAh, 0DCh, 0DFh
        db 0E0h, 0E2h, 0E4h, 0E7h, 0E8h, 0E9h, 0EAh, 0ECh, 0EFh
        db 0F0h, 0F2h, 0F4h, 0F7h, 0F8h, 0FAh, 0FCh, 0FFh
skiped: db 8
        db 45h, 4Dh, 55h, 5Dh, 65h, 6Dh, 75h, 7Dh

plen:   db 0
prefix: ds 3
skip:   dw 0
tptr:   dw 0
opc:    db 0
savesp: dw 0
tdone:  db 0
ran:    dw 0
slot:   ds 10
