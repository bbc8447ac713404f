#pragma once
// The style sheet and the logo every page carries inline, so a page needs nothing from elsewhere.
namespace kop::cloud {

// Colours from the game's palette: ink outlines, night-market navy, money-bag gold, police blue.
inline constexpr const char* kPageStyle = R"css(
:root{--ink:#2b2233;--navy:#1e2a44;--panel:#26365a;--paper:#fffdf6;--gold:#f5c242;--yellow:#ffd84a;
--gold-dark:#c98f12;--blue:#2f5fd0;--red:#e04848;--red-dark:#a42a36;--green:#4cbf62;--green-dark:#2e8a45;
--mist:#d5dae3;--grey:#5d6575}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;min-height:100vh;display:flex;flex-direction:column;align-items:center;
font-family:"DejaVu Sans",Verdana,"Segoe UI",Roboto,Arial,sans-serif;font-size:1rem;line-height:1.5;color:var(--ink);
background:var(--navy);background-image:radial-gradient(circle at 50% -10%,#3a5288 0,var(--navy) 60%);padding:0 1rem}
.brand{width:100%;max-width:30rem;padding:1.25rem 0 .5rem;text-align:center}
.brand a{display:inline-block;border-radius:12px}
.brand svg{width:min(100%,18rem);height:auto;display:block}
main{width:100%;max-width:30rem;background:var(--paper);border:3px solid var(--ink);border-radius:18px;
box-shadow:0 6px 0 var(--ink);padding:1.25rem 1.25rem 1.5rem;border-top-width:10px;border-top-color:var(--gold)}
main.success{border-top-color:var(--green)}
main.error{border-top-color:var(--red)}
h1{font-size:1.5rem;line-height:1.25;margin:.25rem 0 1rem;font-weight:800}
p{margin:0 0 1rem}
.notice{border:2px solid var(--ink);border-left-width:10px;border-radius:10px;padding:.75rem 1rem;margin:0 0 1rem;
font-weight:600}
.notice.error{background:#fde7e7;border-color:var(--red-dark);color:#7a1c26}
.notice.success{background:#e5f6e8;border-color:var(--green-dark);color:#1c5a2d}
.field{margin:0 0 1rem}
label{display:block;font-weight:700;margin:0 0 .3rem}
.hint{display:block;color:var(--grey);font-size:.9rem;margin:-.15rem 0 .35rem}
input[type=text],input[type=email],input[type=password]{width:100%;font:inherit;font-size:1.05rem;color:var(--ink);
background:#fff;border:2px solid var(--ink);border-radius:10px;padding:.65rem .75rem;min-height:2.9rem}
.field.invalid input{border-color:var(--red-dark);background:#fff6f6}
.field-error{display:block;color:var(--red-dark);font-weight:700;font-size:.95rem;margin:.35rem 0 0}
input:focus-visible,button:focus-visible,a:focus-visible{outline:3px solid var(--blue);outline-offset:2px}
button{width:100%;font:inherit;font-size:1.1rem;font-weight:800;letter-spacing:.02em;color:var(--ink);
background:var(--yellow);border:3px solid var(--ink);border-radius:12px;padding:.7rem 1rem;min-height:3rem;
box-shadow:0 4px 0 var(--ink);cursor:pointer;margin-top:.25rem}
button:hover{background:var(--gold)}
button:active{transform:translateY(3px);box-shadow:0 1px 0 var(--ink)}
a{color:var(--blue);font-weight:700}
.links{display:flex;flex-wrap:wrap;gap:.5rem 1.25rem;justify-content:center;margin:1.25rem 0 0}
.links a{padding:.25rem 0}
footer{color:var(--mist);font-size:.85rem;padding:1.25rem 0 1.5rem;text-align:center}
@media (min-width:700px){body{justify-content:flex-start}main{padding:1.75rem 2rem 2rem}h1{font-size:1.75rem}
.brand{padding-top:2.5rem}}
)css";

// The game's logo: the word drawn as rounded strokes, a shadow, an ink outline, yellow fill and a highlight,
// with two sparkles; the same shapes the logo picture is generated from.
inline constexpr const char* kLogoSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 10 560 135" role="img" aria-label="Kopratu">)svg"
    R"svg(<defs><path id="kop-word" d=")svg"
    R"svg(M64 33 64 97M105 33 68 65 105 97)svg"
    R"svg(M174 59 174 66 172 73 169 79 166 84 161 88 156 91 151 91 146 91 141 88 137 84 133 79 130 73 129 66 128 59 129 52 130 45 133 39 137 34 141 30 146 28 151 27 156 28 161 30 166 34 169 39 172 45 174 52 174 59)svg"
    R"svg(M193 97 193 33 216 33 216 33 220 34 225 35 229 38 232 42 233 46 234 50 233 55 232 59 229 62 225 65 220 67 216 68 193 68)svg"
    R"svg(M257 91 257 27 280 27 280 27 285 28 289 29 293 32 296 36 298 40 298 44 298 49 296 53 293 56 289 59 285 61 280 62 257 62)svg"
    R"svg(M275 62 298 91M321 97 344 33 367 97M332 74 357 74M386 27 432 27M409 27 409 91)svg"
    R"svg(M450 33 450 74 451 79 452 83 454 87 457 91 460 94 464 96 469 97 473 97 478 97 482 96 486 94 489 91 492 87 494 83 496 79 496 74 496 33)svg"
    R"svg("/></defs>)svg"
    R"svg(<g fill="none" stroke-linecap="round" stroke-linejoin="round">)svg"
    R"svg(<use href="#kop-word" transform="translate(4 6)" stroke="#000" stroke-opacity=".35" stroke-width="22"/>)svg"
    R"svg(<use href="#kop-word" stroke="#2b2233" stroke-width="22"/>)svg"
    R"svg(<use href="#kop-word" stroke="#ffd84a" stroke-width="14"/>)svg"
    R"svg(<use href="#kop-word" transform="translate(-1.5 -2)" stroke="#fffbe0" stroke-opacity=".8" stroke-width="4"/></g>)svg"
    R"svg(<g fill="#fffbe0" stroke="#c98f12" stroke-width="1.5" stroke-linejoin="round">)svg"
    R"svg(<polygon points="18,18 21,27 30,30 21,33 18,42 15,33 6,30 15,27"/>)svg"
    R"svg(<polygon points="540,116 542.5,123.5 550,126 542.5,128.5 540,136 537.5,128.5 530,126 537.5,123.5"/></g></svg>)svg";

}  // namespace kop::cloud
