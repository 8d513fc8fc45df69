#!/usr/bin/env bash
# Regenerates the shipped tower files with tower-tool and checks that each
# one stands. Usage: content/towers/make_towers.sh [path/to/tower-tool]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-"$here/../../build/bin/tower-tool"}
# Towers stand at the level's tower spot; tower files hold world positions.
gen() { local name=$1; shift; "$tool" generate "$@" --at 0,0,14 --out "$here/$name.tower"; }

gen Gift        bricks   --length 2 --width 2 --height 3  --template Brick_Red
gen Floors      floors   --length 2 --width 2 --height 4  --template Plank_Blue
gen Bricks      bricks   --length 3 --width 2 --height 4  --template Brick_Orange
gen DominoRing  dominoes --radius 3 --angle 30            --template Domino_Yellow
gen TallBricks  bricks   --length 2 --width 2 --height 8  --template Brick_Green
gen GlassBox    glass    --length 1 --width 1 --height 2  --template Glass --scale 0.05
gen FloorsWide  floors   --length 3 --width 3 --height 5  --template Plank_Purple
gen IceWall     bricks   --length 3 --width 2 --height 3  --template Brick_Blue --mix Ice --every 4
gen IceBricks   bricks   --length 3 --width 2 --height 4  --template Brick_Orange --mix Ice --every 2
gen Lattice3    lattice  --squares 3 --height 6           --template Chunk_Green
gen GlassWide   glass    --length 2 --width 1 --height 2  --template Glass --scale 0.05
gen BricksWide  bricks   --length 4 --width 3 --height 6  --template Brick_Blue
gen DominoBig   dominoes --radius 4 --angle 15            --template Domino_Red
gen IceFloors   floors   --length 3 --width 2 --height 4  --template Plank_Green --mix IcePlank --every 3
gen Lattice4    lattice  --squares 4 --height 8           --template Chunk_Blue
gen FloorsTall  floors   --length 3 --width 3 --height 10 --template Plank_Orange
gen BricksMega  bricks   --length 5 --width 4 --height 8  --template Brick_Purple
gen DominoRings dominoes --radius 4 --angle 9             --template Domino_Blue

# Shapes built block by block: first a small one of each kind, then bigger
# ones and ones with frozen blocks mixed in.
gen Little      pyramid  --length 3 --width 1             --template Brick_Red
gen Starter     bricks   --length 1 --width 1 --height 2  --template Brick_Blue
gen Column      column   --height 6                       --template Brick_Orange
gen ColumnTall  column   --height 12                      --template Brick_Blue
gen Pyramid3    pyramid  --length 4 --width 1             --template Brick_Yellow
gen Pyramid5    pyramid  --length 5 --width 2             --template Brick_Red
gen Pyramid7    pyramid  --length 7 --width 2             --template Brick_Purple
gen PyramidIce  pyramid  --length 6 --width 2             --template Brick_Green --mix Ice --every 3
gen Stairs4     stairs   --length 3 --height 4            --template Brick_Green
gen Stairs5     stairs   --length 3 --height 5            --template Brick_Orange
gen StairsIce   stairs   --length 4 --height 5            --template Brick_Blue --mix Ice --every 4
gen Arch        arches   --length 1 --width 3 --height 1  --template Brick_Red --accent Brick_Yellow
gen Arches3     arches   --length 3 --width 3 --height 1  --template Brick_Blue --accent Brick_Orange
gen Arches2x2   arches   --length 2 --width 2 --height 2  --template Brick_Purple --accent Brick_Green
gen ArchesWide  arches   --length 4 --width 2 --height 2  --template Brick_Orange --accent Brick_Blue --scale 0.95
gen ArchesIce   arches   --length 3 --width 2 --height 2  --template Brick_Green --accent Ice
gen Bridge      bridge   --length 2 --width 4 --height 6  --template Brick_Orange --accent Plank_Purple
gen BridgeLong  bridge   --length 3 --width 4 --height 8  --template Brick_Blue --accent Plank_Yellow
gen BridgeIce   bridge   --length 2 --width 6 --height 6  --template Brick_Red --accent IcePlank
gen Stilts      stilts   --length 2 --width 4 --height 2  --template Brick_Red --accent Plank_Blue
gen StiltsTall  stilts   --length 2 --width 7 --height 3  --template Brick_Yellow --accent Plank_Green
gen StiltsWide  stilts   --length 3 --width 6 --height 2  --template Brick_Purple --accent Plank_Orange
gen Ring2       ring     --radius 2 --height 4            --template Brick_Yellow
gen Ring3       ring     --radius 3 --height 6            --template Brick_Green
gen RingTall    ring     --radius 2 --height 9            --template Brick_Red
gen RingIce     ring     --radius 2.5 --height 6          --template Brick_Purple --mix Ice --every 4
gen Walled      walled   --length 4 --height 8            --template Brick_Green --accent Brick_Orange
gen WalledHigh  walled   --length 6 --height 10           --template Brick_Blue --accent Brick_Red
gen WalledIce   walled   --length 5 --height 10           --template Brick_Purple --accent Ice
gen Wall        wall     --length 6 --width 1 --height 6  --template Brick_Yellow
gen WallThick   wall     --length 6 --width 3 --height 8  --template Brick_Red
gen DominoSmall dominoes --radius 2 --angle 36            --template Domino_Green
gen GlassTall   glass    --length 1 --width 1 --height 3  --template Glass --scale 0.05
gen GlassBig    glass    --length 2 --width 2 --height 2  --template Glass --scale 0.05
gen BricksTall  bricks   --length 3 --width 3 --height 10 --template Brick_Yellow
gen LatticeTall lattice  --squares 3 --height 8           --template Chunk_Purple
# The hardest: big, and frozen blocks that only a hard hit frees.
gen RingBig     ring     --radius 3 --height 9            --template Brick_Orange --mix Ice --every 5
gen PyramidBig  pyramid  --length 9 --width 3             --template Brick_Blue --mix Ice --every 4 --scale 0.95
gen PyramidGrand pyramid --length 10 --width 3            --template Brick_Purple --mix Ice --every 3 --scale 0.85
gen WalledMega  walled   --length 7 --height 10           --template Brick_Red --accent Ice
gen BricksIce   bricks   --length 5 --width 4 --height 7  --template Brick_Yellow --mix Ice --every 3

# More shapes and sizes, so that no tower comes back soon: small first forms
# of each kind (the first frozen blocks, glass, wall in front, stilts and
# bridge a level meets) and big frozen ones for the last levels.
gen BricksDeep  bricks   --length 2 --width 3 --height 5  --template Brick_Green
gen BricksSquare bricks  --length 4 --width 4 --height 4  --template Brick_Red
gen BricksIceTall bricks --length 3 --width 3 --height 6  --template Brick_Purple --mix Ice --every 4
gen FloorsSmall floors   --length 2 --width 2 --height 6  --template Plank_Red
gen FloorsLong  floors   --length 4 --width 2 --height 5  --template Plank_Yellow
gen Pyramid4Deep pyramid --length 4 --width 3             --template Brick_Green
gen PyramidTop  pyramid  --length 8 --width 2 --height 4  --template Brick_Orange
gen PyramidLong pyramid  --length 8 --width 1 --height 4  --template Brick_Yellow --scale 0.95
gen PyramidFrost pyramid --length 7 --width 3             --template Brick_Blue --mix Ice --every 5
gen Stairs3     stairs   --length 2 --height 3            --template Brick_Purple
gen StairsWide  stairs   --length 5 --height 4            --template Brick_Red
gen Arches2     arches   --length 2 --width 3 --height 1  --template Brick_Green --accent Brick_Red
gen Arches4     arches   --length 4 --width 3 --height 1  --template Brick_Red --accent Brick_Blue --scale 0.9
gen ArchesFrost arches   --length 2 --width 3 --height 1  --template Brick_Orange --accent Ice
gen BridgeShort bridge   --length 1 --width 3 --height 4  --template Brick_Green --accent Plank_Red
gen StiltsSmall stilts   --length 2 --width 2 --height 1  --template Brick_Blue --accent Plank_Yellow
gen StiltsIce   stilts   --length 2 --width 5 --height 2  --template Brick_Orange --accent IcePlank
gen Ring4       ring     --radius 3.8 --height 4          --template Brick_Blue
gen RingLow     ring     --radius 3 --height 3            --template Brick_Purple
gen RingFrost   ring     --radius 3.5 --height 5          --template Brick_Yellow --mix Ice --every 6
gen WalledLow   walled   --length 3 --height 5            --template Brick_Yellow --accent Brick_Blue
gen WalledWide  walled   --length 7 --height 7            --template Brick_Orange --accent Brick_Green
gen WallLong    wall     --length 8 --width 1 --height 5  --template Brick_Green
gen WallFrost   wall     --length 6 --width 2 --height 7  --template Brick_Blue --mix Ice --every 3
gen Column8     column   --height 8                       --template Brick_Green
gen ColumnFrost column   --height 10                      --template Brick_Purple --mix Ice --every 4
gen DominoWide  dominoes --radius 4 --angle 10            --template Domino_Orange
gen DominoTight dominoes --radius 3 --angle 18            --template Domino_Purple
gen GlassLong   glass    --length 3 --width 1 --height 2  --template Glass --scale 0.05
gen GlassSmall  glass    --length 1 --width 1 --height 1  --template Glass --scale 0.05
gen Lattice2    lattice  --squares 2 --height 6           --template Chunk_Orange
gen LatticeWide lattice  --squares 5 --height 6           --template Chunk_Red
gen StairsFrost stairs   --length 4 --height 4            --template Brick_Yellow --mix Ice --every 4
gen StiltsHigh  stilts   --length 3 --width 6 --height 3  --template Brick_Green --accent IcePlank
gen BridgeFrost bridge   --length 3 --width 6 --height 6  --template Brick_Yellow --accent IcePlank
gen FloorsFrost floors   --length 3 --width 3 --height 6  --template Plank_Red --mix IcePlank --every 3
gen PyramidDeep pyramid  --length 7 --width 4             --template Brick_Orange
gen WallHigh    wall     --length 6 --width 2 --height 9  --template Brick_Purple --mix Ice --every 4
gen BricksBig   bricks   --length 4 --width 4 --height 6  --template Brick_Orange
gen GlassStack  glass    --length 2 --width 1 --height 3  --template Glass --scale 0.05
gen DominoDense dominoes --radius 3.5 --angle 10          --template Domino_Green
gen RingMid     ring     --radius 3 --height 4            --template Brick_Orange

for f in "$here"/*.tower; do "$tool" check "$f"; done
