; Writes the expected line, then ends with exit status 3 (INT 21h, 4Ch).
BITS 16
ORG 100h
        mov si, text
next:   lodsb
        test al, al
        jz done
        mov dl, al
        mov ah, 02h
        int 21h
        jmp next
done:   mov ax, 4C03h
        int 21h
text:   db 'Hello', 13, 10, 0
