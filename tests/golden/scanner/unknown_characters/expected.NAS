BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
ADD [_label0_], DWORD 1
ADD [_label0_], DWORD 2
ADD [_label0_], DWORD 3
ADD [_label0_], DWORD 4
ADD [_label0_], DWORD 5
ADD [_label0_], DWORD 6
ADD [_label0_], DWORD 7
ADD [_label0_], DWORD 8
ADD [_label0_], DWORD 9
ADD [_label0_], DWORD 10


INT 20H


_label0_     DD 0

@RUNTIME@


END
