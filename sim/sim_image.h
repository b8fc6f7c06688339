#pragma once

// The image command of chromavue-sim, on the options in SimOptions and the matrix of
// SimOutput: returns the exit status.
int RunImageCommand();
