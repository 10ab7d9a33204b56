; Writes the expected line, then divides by zero.
BITS 16
ORG 100h
        mov dl, 'H'
        mov ah, 02h
        int 21h
        xor bx, bx
        div bx
        int 20h
