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
gen DominoRings dominoes --radius 5 --angle 10            --template Domino_Blue

for f in "$here"/*.tower; do "$tool" check "$f"; done
