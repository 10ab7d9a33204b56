BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc3_:
PUSH DWORD 1
POP DWORD [_loclabel0_]

RETN

_proc4_:
PUSH DWORD 2
POP DWORD [_loclabel3_]

RETN

_ENTRY_:
PUSH WORD _string0_
CALL _print_string_
PUSH DWORD 1
POP DWORD [_label0_]
PUSH DWORD 3
POP DWORD [_forvar0_]
_forloop0_:
MOV EAX, [_label0_]
CMP EAX,DWORD [_forvar0_]
JLE _forstart0_
JMP _forend0_
_forstart0_: INC DWORD [_label0_]
PUSH DWORD [_label2_]
PUSH DWORD [_label0_]
CALL _add_
POP DWORD [_label2_]

JMP _forloop0_
_forend0_:
PUSH WORD _string1_
CALL _print_string_
PUSH DWORD [_label2_]
CALL _print_longint_

CALL _print_endl_
CALL _proc3_
CALL _proc4_


INT 20H


_label0_     DD 0
_label2_     DD 0



_string0_     DB 'Hello',0
_string1_     DB 'Sum',0


_forvar0_     DD 0


_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
_loclabel3_     DD 0
@RUNTIME@


END
