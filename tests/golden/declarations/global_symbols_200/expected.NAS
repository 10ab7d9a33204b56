BITS 16
ORG 100H

PUSH CS
POP DS
JMP _ENTRY_



_proc199_:
RETN

_ENTRY_:
CALL _proc199_
PUSH DWORD 1
POP DWORD [_label197_]



INT 20H


_label0_     DD 0
_label1_     DD 0
_label2_     DD 0
_label3_     DD 0
_label4_     DD 0
_label5_     DD 0
_label6_     DD 0
_label7_     DD 0
_label8_     DD 0
_label9_     DD 0
_label10_     DD 0
_label11_     DD 0
_label12_     DD 0
_label13_     DD 0
_label14_     DD 0
_label15_     DD 0
_label16_     DD 0
_label17_     DD 0
_label18_     DD 0
_label19_     DD 0
_label20_     DD 0
_label21_     DD 0
_label22_     DD 0
_label23_     DD 0
_label24_     DD 0
_label25_     DD 0
_label26_     DD 0
_label27_     DD 0
_label28_     DD 0
_label29_     DD 0
_label30_     DD 0
_label31_     DD 0
_label32_     DD 0
_label33_     DD 0
_label34_     DD 0
_label35_     DD 0
_label36_     DD 0
_label37_     DD 0
_label38_     DD 0
_label39_     DD 0
_label40_     DD 0
_label41_     DD 0
_label42_     DD 0
_label43_     DD 0
_label44_     DD 0
_label45_     DD 0
_label46_     DD 0
_label47_     DD 0
_label48_     DD 0
_label49_     DD 0
_label50_     DD 0
_label51_     DD 0
_label52_     DD 0
_label53_     DD 0
_label54_     DD 0
_label55_     DD 0
_label56_     DD 0
_label57_     DD 0
_label58_     DD 0
_label59_     DD 0
_label60_     DD 0
_label61_     DD 0
_label62_     DD 0
_label63_     DD 0
_label64_     DD 0
_label65_     DD 0
_label66_     DD 0
_label67_     DD 0
_label68_     DD 0
_label69_     DD 0
_label70_     DD 0
_label71_     DD 0
_label72_     DD 0
_label73_     DD 0
_label74_     DD 0
_label75_     DD 0
_label76_     DD 0
_label77_     DD 0
_label78_     DD 0
_label79_     DD 0
_label80_     DD 0
_label81_     DD 0
_label82_     DD 0
_label83_     DD 0
_label84_     DD 0
_label85_     DD 0
_label86_     DD 0
_label87_     DD 0
_label88_     DD 0
_label89_     DD 0
_label90_     DD 0
_label91_     DD 0
_label92_     DD 0
_label93_     DD 0
_label94_     DD 0
_label95_     DD 0
_label96_     DD 0
_label97_     DD 0
_label98_     DD 0
_label99_     DD 0
_label100_     DD 0
_label101_     DD 0
_label102_     DD 0
_label103_     DD 0
_label104_     DD 0
_label105_     DD 0
_label106_     DD 0
_label107_     DD 0
_label108_     DD 0
_label109_     DD 0
_label110_     DD 0
_label111_     DD 0
_label112_     DD 0
_label113_     DD 0
_label114_     DD 0
_label115_     DD 0
_label116_     DD 0
_label117_     DD 0
_label118_     DD 0
_label119_     DD 0
_label120_     DD 0
_label121_     DD 0
_label122_     DD 0
_label123_     DD 0
_label124_     DD 0
_label125_     DD 0
_label126_     DD 0
_label127_     DD 0
_label128_     DD 0
_label129_     DD 0
_label130_     DD 0
_label131_     DD 0
_label132_     DD 0
_label133_     DD 0
_label134_     DD 0
_label135_     DD 0
_label136_     DD 0
_label137_     DD 0
_label138_     DD 0
_label139_     DD 0
_label140_     DD 0
_label141_     DD 0
_label142_     DD 0
_label143_     DD 0
_label144_     DD 0
_label145_     DD 0
_label146_     DD 0
_label147_     DD 0
_label148_     DD 0
_label149_     DD 0
_label150_     DD 0
_label151_     DD 0
_label152_     DD 0
_label153_     DD 0
_label154_     DD 0
_label155_     DD 0
_label156_     DD 0
_label157_     DD 0
_label158_     DD 0
_label159_     DD 0
_label160_     DD 0
_label161_     DD 0
_label162_     DD 0
_label163_     DD 0
_label164_     DD 0
_label165_     DD 0
_label166_     DD 0
_label167_     DD 0
_label168_     DD 0
_label169_     DD 0
_label170_     DD 0
_label171_     DD 0
_label172_     DD 0
_label173_     DD 0
_label174_     DD 0
_label175_     DD 0
_label176_     DD 0
_label177_     DD 0
_label178_     DD 0
_label179_     DD 0
_label180_     DD 0
_label181_     DD 0
_label182_     DD 0
_label183_     DD 0
_label184_     DD 0
_label185_     DD 0
_label186_     DD 0
_label187_     DD 0
_label188_     DD 0
_label189_     DD 0
_label190_     DD 0
_label191_     DD 0
_label192_     DD 0
_label193_     DD 0
_label194_     DD 0
_label195_     DD 0
_label196_     DD 0
_label197_     DD 0

@RUNTIME@


END
