// Fonts the layout asks for by their Windows names, with fallbacks that exist on Linux, so that
// every Chinese caption renders with a real CJK face and never as boxes.
#pragma once

#include <QFont>

// "宋体" (SimSun) at the given size, else AR PL UMing, the Song face closest to it in metrics,
// else an installed CJK serif or sans face.
QFont songTiFont(double pointSize, bool bold = false);
// "Perpetua Titling MT", else a CJK serif face (the captions it carries are Chinese).
QFont titlingFont(double pointSize);
// The families to try, in order, after the named one: used for the application's default too.
QStringList cjkFallbacks();
// The Song face at the toolkit's default size as the application's font; called once at start.
void useProgramFont();
// font itself when its ten digits all take the same room, else the same size and weight in the
// first installed face whose digits do: figures that change then keep the width of their text.
QFont withTabularFigures(const QFont &font);
