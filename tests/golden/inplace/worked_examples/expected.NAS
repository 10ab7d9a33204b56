BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc5_:
RETN

_proc6_:
DEC DWORD [_loclabel5_]
INC DWORD [_loclabel5_]
ADD [_loclabel5_], DWORD 9
SUB [_loclabel5_], DWORD -9
INC DWORD [_label3_]
RETN

_ENTRY_:
ADD [_label3_], DWORD 10
SUB [_label3_], DWORD 7
ADD [_label3_], DWORD -4
INC DWORD [_label3_]
DEC DWORD [_label3_]
ADD [_label3_], DWORD 0
ADD [_label3_], DWORD 9
SUB [_label3_], DWORD -6


INT 20H


_label0_     DD 0
_label1_     DD 0
_label2_     DD 0
_label3_     DD 0



_loclabel0_     DD 0
_loclabel1_     DD 0
_loclabel2_     DD 0
_loclabel3_     DD 0
_loclabel4_     DD 0
_loclabel5_     DD 0
@RUNTIME@


END
