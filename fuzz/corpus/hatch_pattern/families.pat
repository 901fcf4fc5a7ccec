*ANSI31, ANSI Iron, Brick, Stone masonry
45, 0,0, 0,.125
*DASHED,d
45,0,0,0,.125,.25,-.25 ; c
0,0,0,0,1,x
*NODESC
90 , 1 , 2 , 3 , 4
*EMPTY