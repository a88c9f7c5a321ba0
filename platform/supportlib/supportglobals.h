#pragma once

// Size globals of the support library, shared by every subsystem.
// gImageW, gImageH: working image size in pixels (set by camera discovery).
// gShowW, gShowH: screen size in pixels (set by the main window).
// Written on the GUI thread during start-up only; read anywhere afterwards.
extern int gImageW;
extern int gImageH;
extern int gShowW;
extern int gShowH;
