#pragma once

class QPixmap;

// Skin pictures, loaded once at start-up from "./images/". A missing or
// unreadable file gives an empty picture, which paints nothing.
// GUI thread only (QPixmap).
extern QPixmap* gpPixmapBG;         // dialog background
extern QPixmap* gpPixmapTitle;      // title band of the settings dialog
extern QPixmap* gpPixmapLine;       // separator line of the settings dialog
extern QPixmap* gpPixmapEdit;       // value box of a slider
extern QPixmap* gpPixmapSlideru;    // filled part of a slider groove
extern QPixmap* gpPixmapSliderd;    // slider groove
extern QPixmap* gpPixmapSlidert;    // slider handle
extern QPixmap* gpPixmapButton[2];  // button face: [0] up, [1] held down
extern QPixmap*
    gpPixmapOUT[2];  // IO lamp: [0] point at 0 ("OUT1.png"), [1] point at 1 ("OUT0.png")

// Loads them in the start-up order: background, title, line, edit, slideru,
// sliderd, slidert, buttonu, buttond, OUT1, OUT0.
void LoadSkinPixmaps();
