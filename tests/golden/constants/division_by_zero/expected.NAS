BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_ENTRY_:
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 4
ADD [_label0_], DWORD 0
ADD [_label0_], DWORD 1
ADD [_label0_], DWORD -1
ADD [_label0_], DWORD 3
ADD [_label0_], DWORD 0


INT 20H


_label0_     DD 0

@RUNTIME@


END
