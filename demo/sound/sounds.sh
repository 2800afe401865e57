# The demo's sounds, made by vs-sound (sourced by demo/build with $bin and
# $game set): music in bgm\ with its BGM.ini, effects in se\, the voices of
# the named lines in voice\.

# Music: a short rising intro, then a four-second tune that loops.
"$bin/vs-sound" tune "$game/bgm/theme_intro.ogg" 300 392 440 494 523 --amp 7000
"$bin/vs-sound" tune "$game/bgm/theme_loop.ogg" 250 523 659 784 659 587 698 880 698 523 659 784 1047 784 659 587 523 --amp 7000
cp "$here/sound/BGM.ini" "$game/BGM.ini"

# Effects: a chime on transitions, a soft swish on wipes.
"$bin/vs-sound" chime "$game/se/chime.wav" 1320 700 --amp 9000
"$bin/vs-sound" chime "$game/se/swish.wav" 660 350 --mono --rate 22050 --amp 7000
# The confirm dialog's clicks: a high one for "yes", a lower one for "no".
"$bin/vs-sound" chime "$game/se/sys_se_k31.wav" 1760 120 --amp 8000
"$bin/vs-sound" chime "$game/se/sys_se_k13.wav" 880 120 --amp 8000

# Voices of the message-window lines (Mina) and the story (Ren, Mio).
seed=1
for v in mina001 mina002 mina003 ren001 mio001 ren002 mio002 ren003; do
  "$bin/vs-sound" babble "$game/voice/$v.ogg" 1600 "$seed" --amp 9000
  seed=$((seed + 1))
done
