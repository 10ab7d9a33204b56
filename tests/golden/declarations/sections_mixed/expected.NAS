BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc3_:
PUSH DWORD 10
POP DWORD [_label2_]

RETN

_proc7_:
CALL _proc3_
CALL _proc7_
RETN

_ENTRY_:
PUSH DWORD -30
POP DWORD [_label1_]

PUSH DWORD [_label2_]
POP DWORD [_label4_]

CALL _proc7_


INT 20H


_label1_     DD 0
_label2_     DD 0
_label4_     DD 0

@RUNTIME@


END
