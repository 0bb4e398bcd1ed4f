// Slider range and typed limits read from a parameter's help text, where
// "-spin,min,max,step-" and "-limits,low,high-" may stand anywhere. A missing or cut
// short annotation keeps the defaults of the values it did not give.
#pragma once

// Whether a help text carries the annotation `flag` (such as "-adv-") anywhere; false without a text.
bool helpHasHint(const char* help, const char* flag);

struct VFloatHints {
    float sliderMin = 0.0f;
    float sliderMax = 5.0f;
    float step = 0.1f;
    float lowest = -3.4028235e38f;
    float highest = 3.4028235e38f;

    static VFloatHints parse(const char* help);
};

struct VIntegerHints {
    int sliderMin = 0;
    int sliderMax = 256;
    int step = 1;
    int lowest = -2147483647;
    int highest = 2147483647;

    static VIntegerHints parse(const char* help);
};
