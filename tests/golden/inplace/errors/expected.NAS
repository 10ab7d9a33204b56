BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc2_:
RETN

_ENTRY_:
INC DWORD [_label1_]
ADD [_label0_], DWORD 1
SUB [_label0_], DWORD 1
INC DWORD [_label0_]
DEC DWORD [_label0_]
ADD [_label0_], DWORD 1
SUB [_label0_], DWORD 1
INC DWORD [_label0_]
DEC DWORD [_label0_]
ADD [_label1_], DWORD 0
SUB [_label0_], DWORD 0
ADD [_label0_], DWORD 0


INT 20H


_label0_     DD 0

@RUNTIME@


END
