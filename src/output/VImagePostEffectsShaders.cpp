// The output view's fragment programs (GLSL 1.20). The vertex stage is the fixed pipeline's,
// which passes texture coordinate 0.

extern const char* const kBlurBloomShader;
extern const char* const kCompositeBloomShader;
extern const char* const kVignettingShader;
extern const char* const kColorCorrectShader;
extern const char* const kAdjustColorShader;

// One direction of the bloom blur: the centre always, its neighbours up to the radius when
// they are brighter than the threshold; the last step is weighted by the radius' fraction.
const char* const kBlurBloomShader = R"(#version 120
uniform sampler2D tex;
uniform float stepx;
uniform float stepy;
uniform float width;
uniform float direction;
uniform float scale;
uniform float threshold;
uniform float exp_width;
float luminance(vec4 c) { return dot(c.rgb, vec3(0.2126, 0.7152, 0.0722)); }
void main()
{
    vec2 p = gl_TexCoord[0].st;
    vec4 col = texture2D(tex, p);
    vec2 offset = direction > 0.5 ? vec2(stepx, 0.0) : vec2(0.0, -stepy);
    float last = ceil(width);
    for (float x = 1.0; x <= last; x += 1.0) {
        float mul = clamp(width - (x - 1.0), 0.0, 1.0);
        float w = exp(-(x / width) * (x / width) * exp_width) * mul;
        vec4 a = texture2D(tex, p + offset * x);
        vec4 b = texture2D(tex, p - offset * x);
        if (luminance(a) > threshold)
            col += a * w;
        if (luminance(b) > threshold)
            col += b * w;
    }
    gl_FragColor = col * scale;
}
)";

const char* const kCompositeBloomShader = R"(#version 120
uniform sampler2D tex;
uniform sampler2D part1;
uniform sampler2D part2;
uniform float bloomIntensity;
void main()
{
    vec2 p = gl_TexCoord[0].st;
    vec4 bloom = 0.25 * texture2D(part1, p) + 0.75 * texture2D(part2, p);
    float k = bloomIntensity * bloom.a;
    gl_FragColor = texture2D(tex, p) * (1.0 - k) + bloom * k;
}
)";

// The darkening is kept inside [0, 1], so strong settings end in black, never below it.
const char* const kVignettingShader = R"(#version 120
uniform sampler2D tex;
uniform float vig_width;
uniform float vig_intensity;
void main()
{
    vec2 p = gl_TexCoord[0].st;
    vec4 c = texture2D(tex, p);
    if (vig_intensity > 0.0) {
        float v = sqrt(pow(abs((p.s - 0.5) * vig_width), 5.0) + pow(abs((p.t - 0.5) * vig_width), 5.0)) *
                  vig_intensity;
        v = clamp(v, 0.0, 1.0);
        gl_FragColor = c * (1.0 - v) + vec4(0.0, 0.0, 0.0, 1.0) * v;
    } else {
        gl_FragColor = c;
    }
}
)";

// The lookup table is sampled at its texel centres: an input of 0 or 1 meets the first or
// last grid point.
const char* const kColorCorrectShader = R"(#version 120
uniform sampler2D tex;
uniform sampler3D clut;
void main()
{
    vec4 c = texture2D(tex, gl_TexCoord[0].st);
    vec3 at = clamp(c.rgb, 0.0, 1.0) * (32.0 / 33.0) + vec3(1.0 / 66.0);
    gl_FragColor = vec4(texture3D(clut, at).rgb, c.a);
}
)";

// White point, hue turn and saturation in the hexcone model, then brightness and gamma; the
// colour is kept non-negative before the power.
const char* const kAdjustColorShader = R"(#version 120
uniform sampler2D tex;
uniform vec4 inv_white;
uniform float hue;
uniform float saturation;
uniform float inv_gamma;
uniform float brightness;
vec3 toHsv(vec3 c)
{
    float maxc = max(c.r, max(c.g, c.b));
    float minc = min(c.r, min(c.g, c.b));
    float delta = maxc - minc;
    float h = 0.0;
    if (delta > 0.0) {
        if (maxc == c.r)
            h = mod((c.g - c.b) / delta, 6.0);
        else if (maxc == c.g)
            h = (c.b - c.r) / delta + 2.0;
        else
            h = (c.r - c.g) / delta + 4.0;
        h /= 6.0;
    }
    float s = maxc > 0.0 ? delta / maxc : 0.0;
    return vec3(h, s, maxc);
}
vec3 toRgb(vec3 hsv)
{
    float h = hsv.x * 6.0;
    float c = hsv.z * hsv.y;
    float x = c * (1.0 - abs(mod(h, 2.0) - 1.0));
    vec3 rgb;
    if (h < 1.0)
        rgb = vec3(c, x, 0.0);
    else if (h < 2.0)
        rgb = vec3(x, c, 0.0);
    else if (h < 3.0)
        rgb = vec3(0.0, c, x);
    else if (h < 4.0)
        rgb = vec3(0.0, x, c);
    else if (h < 5.0)
        rgb = vec3(x, 0.0, c);
    else
        rgb = vec3(c, 0.0, x);
    return rgb + vec3(hsv.z - c);
}
void main()
{
    vec4 c = texture2D(tex, gl_TexCoord[0].st) * inv_white;
    if (hue > 0.0 || saturation < 1.0) {
        vec3 hsv = toHsv(max(c.rgb, vec3(0.0)));
        hsv.x = fract(hsv.x + hue);
        hsv.y *= saturation;
        c.rgb = toRgb(hsv);
    }
    gl_FragColor = pow(max(brightness * c, vec4(0.0)), vec4(inv_gamma));
}
)";
