# Raw resources compiled into the reflash program next to its string tables.
# Each entry is "TYPE:ID:LANG:PATH" (the file's bytes) or "text:TYPE:ID:LANG:TEXT"
# (the text as UTF-16 with a terminating zero unit); numbers decimal or 0x-hex.
# A built-in image N is "10:N:0:image.img", "text:6:N+1:0:name", "text:6:N+2:0:version".
# The shipped program has none.
set(KORVANTEL_RAW_RESOURCES "" CACHE STRING "Raw resources compiled into the reflash program")
