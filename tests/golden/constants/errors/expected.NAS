BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc1_:
RETN

_ENTRY_:
ADD [_label10_], DWORD 0
ADD [_label10_], DWORD 5
ADD [_label10_], DWORD 0
ADD [_label10_], DWORD 1
ADD [_label10_], DWORD 4
ADD [_label10_], DWORD -1
ADD [_label10_], DWORD 0
ADD [_label10_], DWORD 3
ADD [_label10_], DWORD 0
ADD [_label12_], DWORD -2
ADD [_label12_], DWORD -12


INT 20H


_label0_     DD 0
_label10_     DD 0
_label12_     DD 0

@RUNTIME@


END
