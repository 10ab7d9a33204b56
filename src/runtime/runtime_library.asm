


;Hier kommen die Proceduren die Librarys sind

_add_:
POP CX
POP EBX
POP EAX
ADD EAX,EBX
PUSH EAX
PUSH CX
RETN

_sub_:
POP CX
POP EBX
POP EAX
SUB EAX,EBX
PUSH EAX
PUSH CX
RETN

_mul_:
POP CX
POP EBX
POP EAX
IMUL EAX,EBX
PUSH EAX
PUSH CX
RETN

_div_:
POP CX
POP EBX
POP EAX
CDQ
IDIV EBX
PUSH EAX
PUSH CX
RETN

_mod_:
POP CX
POP EBX
POP EAX
CDQ
IDIV EBX
PUSH EDX
PUSH CX
RETN

_neg_:
POP CX
POP EAX
NEG EAX
PUSH EAX
PUSH CX
RETN

_var0_ DB 0
_print_longint_:
POP CX
POP EAX
PUSH CX
OR EAX,EAX
JNS weiter
PUSH AX
MOV AH,2
MOV DL,'-'
INT 21H
POP AX
NEG EAX
weiter:
MOV byte [_var0_],0
MOV ECX,1000000000
schleife:
XOR EDX,EDX
DIV ECX
or al,al
jnz printit
mov bl,[_var0_]
or bl,bl
jz notprint
printit:
mov byte [_var0_],1
PUSH DX
MOV DL,AL
ADD DL,'0'
PUSH AX
MOV AH,2
INT 21H
POP AX
POP DX
notprint:
mov eax,edx
push eax
mov eax,ecx
xor edx,edx
mov ecx,10
div ecx
mov ecx,eax
pop eax
cmp ecx,0
jg schleife
mov bl,[_var0_]
or bl,bl
jnz notnull
MOV AH,2
MOV DL,'0'
INT 21H
notnull:
RETN

_print_endl_:
MOV AH,2
MOV DL,13
INT 21H
MOV AH,2
MOV DL,10
INT 21H
RETN

_print_string_:
POP CX
POP SI
PUSH CX
   _print_string_loop_:
   MOV DL,[SI]
   INC SI
   OR DL,DL
   JZ _print_string_ende_
   MOV AH,2
   INT 21H
   JMP _print_string_loop_
_print_string_ende_: RETN

_clrscr_:
MOV AX,600h
MOV BH,7
XOR CX,CX
MOV DX,184Fh
INT 10h
XOR EAX,EAX
PUSH EAX
PUSH EAX
CALL _gotoxy_
RETN

_gotoxy_:
MOV AH,0Fh
INT 10h
POP DX
POP ECX
POP EAX
PUSH DX
MOV DL,AL
MOV DH,CL
MOV AH,2
INT 10h
RETN

_wherex_:
MOV AH,0Fh
INT 10h
MOV AH,3
INT 10h
XOR EAX,EAX
MOV AL,DL
POP DX
PUSH EAX
PUSH DX
RETN

_wherey_:
MOV AH,0Fh
INT 10h
MOV AH,3
INT 10h
XOR EAX,EAX
MOV AL,DH
POP DX
PUSH EAX
PUSH DX
RETN

_input_buffer_ DB 255,0
TIMES 255 DB 0
_input_:
mov ah,0Ah
mov dx,_input_buffer_
int 21h
call _print_endl_
retn

_input_longint_:
call _input_
MOV BX,_input_buffer_
XOR EDX,EDX
XOR EAX,EAX
MOV CL,[BX+1]
ADD BX,2
MOV CH,[BX]
OR CL,CL
JZ _input_longint_z_
CMP CH,'-'
jne _input_longint_lp_
DEC CL
INC BX
OR CL,CL
JNZ _input_longint_lp_
_input_longint_z_:
POP DX
POP BX
PUSH DX
MOV [BX],EAX
RETN
_input_longint_lp_:
IMUL EAX,BYTE 10
MOV DL,[BX]
INC BX
SUB DL,'0'
ADD EAX,EDX
DEC CL
JNZ _input_longint_lp_
POP DX
POP BX
PUSH DX
CMP CH,'-'
JNE _input_longint_w_
neg eax
_input_longint_w_:MOV [BX],EAX
RETN
