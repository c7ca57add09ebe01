; A 16 KB MSX cartridge: a ball sprite that bounces over a title screen and
; turns with the cursor keys, space changes its colour, and a PSG tune on
; channel A. It runs on the BIOS calls C-BIOS provides.
WRTVDP  equ 0047h       ; B = value, C = register
LDIRVM  equ 005Ch       ; HL = RAM source, DE = VRAM target, BC = length
CHGMOD  equ 005Fh       ; A = screen mode
CHGCLR  equ 0062h
WRTPSG  equ 0093h       ; A = register, E = value
SNSMAT  equ 0141h       ; A = keyboard row; result in A, a key down is 0
RG1SAV  equ 0F3E0h
FORCLR  equ 0F3E9h
BAKCLR  equ 0F3EAh
BDRCLR  equ 0F3EBh
NAMBAS  equ 0F922h
PATBAS  equ 0F926h
ATRBAS  equ 0F928h

; Variables in RAM (page 3).
xpos    equ 0C000h
ypos    equ 0C001h
dx      equ 0C002h
dy      equ 0C003h
colour  equ 0C004h
note    equ 0C005h
wait    equ 0C006h
spaceup equ 0C007h
attr    equ 0C010h      ; the sprite's 4 attribute bytes and the end mark

        org 4000h
        db "AB"
        dw start
        ds 12, 0

start:  ld a, 15
        ld (FORCLR), a
        ld a, 4
        ld (BAKCLR), a
        ld (BDRCLR), a
        ld a, 1                 ; 32 x 24 text with sprites
        call CHGMOD
        call CHGCLR
        ld a, (RG1SAV)          ; 16 x 16 sprites
        or 2
        ld b, a
        ld c, 1
        call WRTVDP
        ld hl, ball             ; sprite pattern 0
        ld de, (PATBAS)
        ld bc, 32
        call LDIRVM
        ld hl, (NAMBAS)         ; the title on row 2, column 8
        ld de, 2 * 32 + 8
        add hl, de
        ex de, hl
        ld hl, title
        ld bc, titleend - title
        call LDIRVM
        ld hl, (NAMBAS)
        ld de, 21 * 32 + 1
        add hl, de
        ex de, hl
        ld hl, help
        ld bc, helpend - help
        call LDIRVM
        ld a, 120
        ld (xpos), a
        ld a, 90
        ld (ypos), a
        ld a, 1
        ld (dx), a
        ld (dy), a
        ld (spaceup), a
        ld a, 11
        ld (colour), a
        xor a
        ld (note), a
        ld (wait), a
        ld a, 7                 ; PSG: tone on channel A only
        ld e, 0BEh
        call WRTPSG
        ld a, 8
        ld e, 11
        call WRTPSG
        ei

frame:  halt
        call keys
        call move
        call show
        call music
        jr frame

; Cursor keys set the direction; a press of space changes the colour.
keys:   ld a, 8
        call SNSMAT
        ld b, a
        bit 4, b                ; left
        jr nz, k1
        ld a, -1
        ld (dx), a
k1:     bit 7, b                ; right
        jr nz, k2
        ld a, 1
        ld (dx), a
k2:     bit 5, b                ; up
        jr nz, k3
        ld a, -1
        ld (dy), a
k3:     bit 6, b                ; down
        jr nz, k4
        ld a, 1
        ld (dy), a
k4:     ld a, b
        and 1                   ; space: 0 while held
        ld hl, spaceup
        ld c, (hl)
        ld (hl), a
        ret nz                  ; not held
        ld a, c
        or a
        ret z                   ; held before too
        ld a, (colour)
        inc a
        and 15
        jr nz, k5
        ld a, 2
k5:     ld (colour), a
        ret

; Two pixels a frame, bouncing off the edges of the screen.
move:   ld a, (dx)
        add a, a
        ld b, a
        ld a, (xpos)
        add a, b
        cp 240
        jr c, m1
        ld a, (dx)
        neg
        ld (dx), a
        ld a, (xpos)
m1:     ld (xpos), a
        ld a, (dy)
        add a, a
        ld b, a
        ld a, (ypos)
        add a, b
        cp 176
        jr c, m2
        ld a, (dy)
        neg
        ld (dy), a
        ld a, (ypos)
m2:     ld (ypos), a
        ret

show:   ld hl, attr
        ld a, (ypos)
        ld (hl), a
        inc hl
        ld a, (xpos)
        ld (hl), a
        inc hl
        ld (hl), 0
        inc hl
        ld a, (colour)
        ld (hl), a
        inc hl
        ld (hl), 208            ; no sprite after this one
        ld hl, attr
        ld de, (ATRBAS)
        ld bc, 5
        jp LDIRVM

; The next note every 10 frames.
music:  ld a, (wait)
        or a
        jr z, mu1
        dec a
        ld (wait), a
        ret
mu1:    ld a, 9
        ld (wait), a
        ld a, (note)
        ld l, a
        inc a
        and 15
        ld (note), a
        ld h, 0
        add hl, hl
        ld de, tune
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)
        push de
        xor a
        call WRTPSG             ; fine period
        pop de
        ld e, d
        ld a, 1
        jp WRTPSG               ; coarse period

; Tone periods (3579545 / 32 / Hz): C E G C' G E D F A D' A F E G B G.
tune:   dw 428, 340, 285, 214, 285, 340, 381, 320
        dw 254, 190, 254, 320, 340, 285, 226, 285

title:  db "KOLVEN  MSX2"
titleend:
help:   db "CURSOR KEYS TURN  SPACE PAINTS"
helpend:

ball:   db 07h, 1Fh, 3Fh, 7Fh, 7Fh, 0FFh, 0FFh, 0FFh
        db 0FFh, 0FFh, 0FFh, 7Fh, 7Fh, 3Fh, 1Fh, 07h
        db 0E0h, 0F8h, 0FCh, 0FEh, 0FEh, 0FFh, 0FFh, 0FFh
        db 0FFh, 0FFh, 0FFh, 0FEh, 0FEh, 0FCh, 0F8h, 0E0h

        ds 8000h - $, 0FFh
