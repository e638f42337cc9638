// Filter records of the fuzz network. Design and processing arithmetic live with them.
#pragma once

struct BandSection {
    float weight;       // signed output weight of the band
    float driveDb;      // drive offset added to Amplify
    float smoothScale;  // 44100 / sampleRate, factor of the smoother coefficient
    float b0;           // feed-forward coefficients are b0, 0, -b0
    float a1;
    float a2;
};

struct EqSection {
    float b0;
    float b1;  // also the first feedback coefficient of the peaking design
    float b2;
    float a2;
    float frequency;  // Hz, fixed at construction
    float q;          // fixed at construction
};

// Memory of one section; index 0 is a band's first stage, index 1 its second.
struct FilterState {
    float smooth;
    float x1[2];
    float x2[2];
    float y1[2];
    float y2[2];
};
