# Clips for the video tests, made by ffmpeg in the run's folder; the
# fixtures of a test source this file. A clip shows red, green and blue, 0.3 s
# each at 10 pictures a second, 64 x 48, over a 440 Hz tone at a quarter of
# full scale; the same in each container the player takes.
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# clip <file> <video codec options> -- <audio codec options>
clip() {
  out=$1
  shift
  ff -f lavfi -i "color=c=red:s=64x48:r=10:d=0.3" -f lavfi -i "color=c=lime:s=64x48:r=10:d=0.3" \
    -f lavfi -i "color=c=blue:s=64x48:r=10:d=0.3" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.9,volume=2" \
    -filter_complex "[0][1][2]concat=n=3:v=1:a=0,format=yuv420p[v]" -map "[v]" -map 3 "$@" "$out"
}

# A longer clip for the skip keys: 2 s of each colour.
long_clip() {
  ff -f lavfi -i "color=c=red:s=64x48:r=10:d=2" -f lavfi -i "color=c=lime:s=64x48:r=10:d=2" \
    -f lavfi -i "color=c=blue:s=64x48:r=10:d=2" \
    -filter_complex "[0][1][2]concat=n=3:v=1:a=0,format=yuv420p[v]" -map "[v]" -c:v mpeg4 -q:v 2 "$1"
}

tone_mp3() { ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.9,volume=2" -c:a libmp3lame -b:a 128k "$1"; }
