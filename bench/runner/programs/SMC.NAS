; Code that rewrites itself: 100,000 rounds each store a new immediate
; into an instruction of the loop's own page and run it; the sum of what
; the rewritten instruction loaded, as four hex digits.
BITS 16
ORG 100h
        xor si,si
        mov bx,2
again:  mov cx,50000
round:  mov al,cl
        and al,7Fh
        mov [site+1],al
site:   mov dl,0
        xor dh,dh
        add si,dx
        loop round
        dec bx
        jnz again
        mov cx,4
digit:  rol si,4
        mov dx,si
        and dl,0Fh
        add dl,'0'
        cmp dl,'9'
        jbe show
        add dl,7
show:   mov ah,2
        int 21h
        loop digit
        int 20h
