; Hatch patterns of the stand-in CAD (plain file).
*PLNE,Plné čáry
0, 0,0, 0,.125
*KRIZ,Křížové šrafy
45, 0,0, 0,.125
135, 0,0, 0,.125
