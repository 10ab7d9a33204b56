; SCRDUMP NAME: writes the text screen to the file NAME, for comparing
; DOSBox's screen with tavo-run's. The file holds the cursor of page 0
; (column, row: one byte each) and then the 4000 bytes at B800:0000, a
; character and an attribute for each of the 80 x 25 cells.
; Assemble: nasm -f bin screendump.asm -o SCRDUMP.COM

BITS 16
ORG 100h

        mov si, 81h             ; the command tail: blanks, the name, CR
skip:   lodsb
        cmp al, ' '
        je skip
        lea dx, [si - 1]
name:   cmp al, 13
        je named
        cmp al, ' '
        je named
        lodsb
        jmp name
named:  mov byte [si - 1], 0    ; DS:DX is now the name, ASCIIZ

        push dx
        mov ah, 03h             ; the cursor of page 0
        xor bh, bh
        int 10h
        mov [cursor], dx        ; DL column, DH row
        pop dx

        mov ah, 3Ch             ; create the file
        xor cx, cx
        int 21h
        jc failed
        mov bx, ax
        mov ah, 40h
        mov cx, 2
        mov dx, cursor
        int 21h
        push ds
        mov ax, 0B800h
        mov ds, ax
        mov ah, 40h
        mov cx, 4000
        xor dx, dx
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
failed: mov ax, 4C01h
        int 21h

cursor: dw 0
