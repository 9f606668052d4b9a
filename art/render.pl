#!/usr/bin/perl
# Renders the device's artwork. art.manifest says what each image of the
# packs and of the "Graphics" folders is drawn from; the application pack's
# manifest gives its ids' sizes. Every image becomes one SVG (our own
# drawing, or an icon of art/tango or art/osm placed on it) that
# rsvg-convert renders at the image's exact size.
# Usage: render.pl ART_MANIFEST APP_MANIFEST OUT [RSVG_CONVERT]
# Writes OUT/{app,shell,keys,media}/KEY.png, OUT/svg/... and OUT/index.tsv
# (pack, key, width, height, source set, drawing), all in manifest order.
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Path qw(make_path);
use POSIX qw(floor);

my ($artManifest, $appManifest, $out, $rsvg) = @ARGV;
die "usage: render.pl ART_MANIFEST APP_MANIFEST OUT [RSVG_CONVERT]\n" unless $out;
$rsvg //= 'rsvg-convert';
my $artDir = dirname($artManifest);

# One palette for the whole device.
my %P = (
  ink => '#14202C', night => '#1C3048', band => '#203850', steel => '#304860',
  blue => '#2F6FB0', sky => '#C0D0E0', paper => '#E8ECF0', amber => '#F0C040',
  white => '#FFFFFF', green => '#2E9E5A', red => '#C8372D', grey => '#8A96A3',
  brown => '#9A6A32', violet => '#7A4E9A', teal => '#2A9AA8', orange => '#E07A20',
  rim => '#0E1822', dim => '#9AA4AE', pale => '#D0D5DA', moss => '#1C4830',
  earth => '#48301C', slate => '#303030');
my $STROKE = 1.5;    # every outline
my $FONT = 'DejaVu Sans';

sub col {
  my ($c) = @_;
  return $P{ink} unless defined $c;
  return $P{$c} // $c;
}

sub hexrgb { my $c = col(shift); $c =~ /#(..)(..)(..)/; return (hex $1, hex $2, hex $3) }
sub rgbhex { sprintf('#%02X%02X%02X', map { $_ < 0 ? 0 : $_ > 255 ? 255 : int($_ + 0.5) } @_) }
sub mix {    # a share t of colour b into a
  my ($a, $b, $t) = @_;
  my @a = hexrgb($a);
  my @b = hexrgb($b);
  return rgbhex(map { $a[$_] + ($b[$_] - $a[$_]) * $t } 0 .. 2);
}
sub lighter { mix($_[0], '#FFFFFF', $_[1] // 0.25) }
sub darker { mix($_[0], '#000000', $_[1] // 0.25) }
sub luma { my @c = hexrgb(shift); return 0.3 * $c[0] + 0.59 * $c[1] + 0.11 * $c[2] }
sub inkon { luma($_[0]) > 150 ? $P{ink} : $P{white} }
sub esc { my $t = shift; $t =~ s/&/&amp;/g; $t =~ s/</&lt;/g; $t =~ s/>/&gt;/g; return $t }
sub f { my $v = sprintf('%.2f', shift); $v =~ s/\.?0+$//; return $v eq '-0' ? '0' : $v }

# ---- pieces ---------------------------------------------------------------

# Text centred on (cx, cy) fitted into a box wide w and high h.
sub text {
  my ($t, $cx, $cy, $w, $h, $fill, %o) = @_;
  my $n = length($t) || 1;
  my $per = $o{per} // 0.68;
  my $size = $o{size} // $h * 0.62;
  $size = $w / ($per * $n) if $size * $per * $n > $w;
  my $family = $FONT;
  if ($size < $h * 0.45 && $size < 11) {    # condensed before it gets too small
    $family = 'DejaVu Sans Condensed';
    $size = $o{size} // $h * 0.62;
    $size = $w / (0.58 * $n) if $size * 0.58 * $n > $w;
  }
  $size = 6 if $size < 6;
  my $weight = $o{weight} // 'bold';
  my $y = $cy + $size * 0.36;
  return sprintf('<text x="%s" y="%s" font-family="%s" font-weight="%s" font-size="%s" '
      . 'fill="%s" text-anchor="middle">%s</text>', f($cx), f($y), $family, $weight, f($size),
    $fill, esc($t));
}

# An icon file of the tree placed in the box (x, y, w, h), recoloured when
# `fill` is given (the single-colour map symbols).
my %iconCache;
sub icon {
  my ($src, $x, $y, $w, $h, $fill) = @_;
  my $path = "$artDir/$src";
  my $svg = $iconCache{$path} //= do {
    open(my $fh, '<', $path) or die "render.pl: no icon $path\n";
    local $/;
    my $t = <$fh>;
    close $fh;
    $t =~ s/<\?xml.*?\?>//s;
    $t =~ s/<!DOCTYPE.*?>//s;
    $t =~ s/<!--.*?-->//sg;
    $t =~ s/<metadata.*?<\/metadata>//sg;
    $t =~ s/<sodipodi:namedview[^>]*\/>//sg;
    $t =~ s/<sodipodi:namedview.*?<\/sodipodi:namedview>//sg;
    $t =~ s/<\/svg>.*$/<\/svg>/s;
    $t;
  };
  my $s = $svg;
  $s =~ /<svg\b([^>]*)>/s or die "render.pl: $path is no SVG\n";
  my $attrs = $1;
  my ($vw) = $attrs =~ /\bwidth="([\d.]+)/;
  my ($vh) = $attrs =~ /\bheight="([\d.]+)/;
  my ($vb) = $attrs =~ /\bviewBox="([^"]+)"/;
  $vb //= "0 0 $vw $vh";
  (my $a2 = $attrs) =~ s/\s(width|height|x|y|viewBox|id)="[^"]*"//g;
  my $head = sprintf('<svg%s x="%s" y="%s" width="%s" height="%s" viewBox="%s"%s>', $a2, f($x), f($y),
    f($w), f($h), $vb, $fill ? " fill=\"$fill\"" : '');
  $s =~ s/<svg\b[^>]*>/$head/s;
  if ($fill) {
    $s =~ s/fill="#[0-9A-Fa-f]{3,6}"/fill="$fill"/g;
    $s =~ s/fill:#[0-9A-Fa-f]{3,6}/fill:$fill/g;
    $s =~ s/stroke="#[0-9A-Fa-f]{3,6}"/stroke="$fill"/g;
  }
  # Ids of the nested file stay unique within one image anyway.
  return $s;
}

sub rrect {
  my ($x, $y, $w, $h, $r, $attrs) = @_;
  return sprintf('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" %s/>', f($x), f($y), f($w),
    f($h), f($r), $attrs);
}

sub gradient {
  my ($id, $top, $bottom, $vertical) = @_;
  my $dir = ($vertical // 1) ? 'x1="0" y1="0" x2="0" y2="1"' : 'x1="0" y1="0" x2="1" y2="1"';
  return qq{<linearGradient id="$id" $dir><stop offset="0" stop-color="$top"/>}
    . qq{<stop offset="1" stop-color="$bottom"/></linearGradient>};
}

# Own glyphs, drawn in a box of 24 x 24 and scaled into (x, y, s).
my %GLYPH = (
  up => '<path d="M12 5 L20 17 L4 17 Z"/>',
  down => '<path d="M12 19 L20 7 L4 7 Z"/>',
  left => '<path d="M5 12 L17 4 L17 20 Z"/>',
  right => '<path d="M19 12 L7 4 L7 20 Z"/>',
  plus => '<path d="M10 4 H14 V10 H20 V14 H14 V20 H10 V14 H4 V10 H10 Z"/>',
  minus => '<path d="M4 10 H20 V14 H4 Z"/>',
  close => '<path d="M6 3.5 L12 9.5 L18 3.5 L20.5 6 L14.5 12 L20.5 18 L18 20.5 L12 14.5 L6 20.5 L3.5 18 L9.5 12 L3.5 6 Z"/>',
  check => '<path d="M3 13 L6 10 L10 14 L18 5 L21 8 L10 20 Z"/>',
  back => '<path d="M10 4 L2 11 L10 18 V14 C15 14 18 15 21 20 C20 13 17 9 10 8 Z"/>',
  next => '<path d="M14 4 L22 11 L14 18 V14 C9 14 6 15 3 20 C4 13 7 9 14 8 Z"/>',
  shift => '<path d="M12 3 L21 12 H16 V20 H8 V12 H3 Z"/>',
  ret => '<path d="M18 4 H21 V14 H8 V18 L2 12 L8 6 V10 H18 Z"/>',
  space => '<path d="M2 10 H5 V14.5 H19 V10 H22 V17.5 H2 Z"/>',
  swap => '<path d="M3 5 H15 V2 L21 6.5 L15 11 V8 H3 Z M21 16 H9 V13 L3 17.5 L9 22 V19 H21 Z"/>',
  backspace => '<path d="M8 5 H21 V19 H8 L2 12 Z M11 8.5 L9.5 10 L11.5 12 L9.5 14 L11 15.5 L13 13.5 L15 15.5 L16.5 14 L14.5 12 L16.5 10 L15 8.5 L13 10.5 Z" fill-rule="evenodd"/>',
  question => '<path d="M8 8 C8 2 17 2 17 8 C17 12 13 12 13 15 V16 H10 V14.5 C10 10.5 14 10.5 14 8 C14 5.5 11 5.5 11 8 Z M10 18 H13 V21 H10 Z"/>',
  play => '<path d="M7 4 L20 12 L7 20 Z"/>',
  pause => '<path d="M6 4 H10 V20 H6 Z M14 4 H18 V20 H14 Z"/>',
  stop => '<path d="M5 5 H19 V19 H5 Z"/>',
  record => '<path d="M12 4 A8 8 0 1 0 12.01 4 Z"/>',
  prev => '<path d="M5 4 H8 V20 H5 Z M20 4 L9 12 L20 20 Z"/>',
  skip => '<path d="M16 4 H19 V20 H16 Z M4 4 L15 12 L4 20 Z"/>',
  delete => '<path d="M8 3 H16 V5 H21 V8 H3 V5 H8 Z M5 9 H19 L18 21 H6 Z"/>',
  usb => '<path d="M12 2 L15 6 H13 V15 L17 12 V10 H16 V7 H19 V10 H18 V12.5 L13 16.5 V18 A2.5 2.5 0 1 1 11 18 V14 L6 10.5 V9 A1.8 1.8 0 1 1 7 9 V10 L11 13 V6 H9 Z"/>',
  bluetooth => '<path d="M11 2 L18 8 L13 12 L18 16 L11 22 V14 L7 17.5 L6 16.5 L10.5 12 L6 7.5 L7 6.5 L11 10 Z M13 6 V10.5 L15.5 8.2 Z M13 13.5 V18 L15.5 15.8 Z" fill-rule="evenodd"/>',
  star => '<path d="M12 2 L14.6 9 H22 L16 13.5 L18.3 21 L12 16.5 L5.7 21 L8 13.5 L2 9 H9.4 Z"/>',
  flag => '<path d="M5 2 H7 V22 H5 Z M7 3 H19 L16 7.5 L19 12 H7 Z"/>',
  pin => '<path d="M12 2 C7 2 4 5.5 4 9.5 C4 15 12 22 12 22 C12 22 20 15 20 9.5 C20 5.5 17 2 12 2 Z M12 6 A3.5 3.5 0 1 0 12.01 6 Z" fill-rule="evenodd"/>',
  sound => '<path d="M3 9 H7 L13 4 V20 L7 15 H3 Z M15.5 8 C17.5 10 17.5 14 15.5 16 L16.8 17.3 C19.5 14.6 19.5 9.4 16.8 6.7 Z"/>',
  film => '<path d="M3 5 H21 V19 H3 Z M5 7 V9 H7 V7 Z M5 11 V13 H7 V11 Z M5 15 V17 H7 V15 Z M17 7 V9 H19 V7 Z M17 11 V13 H19 V11 Z M17 15 V17 H19 V15 Z M9 8 V16 H15 V8 Z" fill-rule="evenodd"/>',
  photo => '<path d="M3 7 H7 L9 4 H15 L17 7 H21 V20 H3 Z M12 9 A4.5 4.5 0 1 0 12.01 9 Z" fill-rule="evenodd"/>',
  route => '<path d="M6 3 A3 3 0 1 1 5.99 3 Z M18 15 A3 3 0 1 1 17.99 15 Z M7.5 8.5 C9 13 16 10 17 15.5 L15.6 16.2 C14.6 12.5 8 15 6 9 Z"/>',
  track => '<path d="M3 20 C6 12 9 18 12 11 C15 4 18 9 21 4 L22.5 5.2 C19 11 16 6 13.5 12 C10.5 19.5 7 14 4.8 20.8 Z"/>',
  cache => '<path d="M3 8 L12 3 L21 8 V17 L12 22 L3 17 Z M12 5.4 L6 8.7 L12 12 L18 8.7 Z" fill-rule="evenodd"/>',
  trips => '<path d="M4 4 H20 V7 H4 Z M4 10.5 H20 V13.5 H4 Z M4 17 H20 V20 H4 Z"/>',
  info => '<path d="M12 2 A10 10 0 1 0 12.01 2 Z M10.7 10 H13.3 V18 H10.7 Z M12 5 A1.7 1.7 0 1 0 12.01 5 Z" fill-rule="evenodd"/>',
  person => '<path d="M12 2.5 A4.5 4.5 0 1 0 12.01 2.5 Z M3 21.5 C3 15.5 7 13.5 12 13.5 C17 13.5 21 15.5 21 21.5 Z"/>',
  map => '<path d="M2 5.5 L7.5 3.5 V18.5 L2 20.5 Z M8.5 3.5 L15.5 5.5 V20.5 L8.5 18.5 Z M16.5 5.5 L22 3.5 V18.5 L16.5 20.5 Z"/>',
  gear => '<path d="M9.7 4.5 L10 1.4 L14 1.4 L14.3 4.5 L15.6 5.1 L18.1 3.1 L20.9 5.9 L18.9 8.4 L19.5 9.7 L22.6 10 L22.6 14 L19.5 14.3 L18.9 15.6 L20.9 18.1 L18.1 20.9 L15.6 18.9 L14.3 19.5 L14 22.6 L10 22.6 L9.7 19.5 L8.4 18.9 L5.9 20.9 L3.1 18.1 L5.1 15.6 L4.5 14.3 L1.4 14 L1.4 10 L4.5 9.7 L5.1 8.4 L3.1 5.9 L5.9 3.1 L8.4 5.1 Z M12 8.2 A3.8 3.8 0 1 0 12.01 8.2 Z" fill-rule="evenodd"/>',
  gauge => '<path d="M12 1.5 A10.5 10.5 0 1 0 12.01 1.5 Z M12 4 A8 8 0 1 1 11.99 4 Z" fill-rule="evenodd"/><path d="M5.2 7.6 L7.8 9.1 L7.1 10.3 L4.5 8.8 Z M11.3 5 H12.7 V8 H11.3 Z M18.8 7.6 L19.5 8.8 L16.9 10.3 L16.2 9.1 Z M10.9 10.9 L17.8 6.2 L13.1 13.1 Z M12 9.8 A2.2 2.2 0 1 0 12.01 9.8 Z"/>',
  profile => '<path d="M2 21 V17 L7 9 L11 14 L16 5 L22 15 V21 Z"/>',
  lat => '<path d="M12 2 A10 10 0 1 0 12.01 2 Z M12 4 A8 8 0 1 1 11.99 4 Z" fill-rule="evenodd"/><path d="M3 11 H21 V13 H3 Z M5.5 6.5 H18.5 V8.2 H5.5 Z M5.5 15.8 H18.5 V17.5 H5.5 Z"/>',
  lon => '<path d="M12 2 A10 10 0 1 0 12.01 2 Z M12 4 A8 8 0 1 1 11.99 4 Z" fill-rule="evenodd"/><path d="M12 3 C6.8 3 6.8 21 12 21 C17.2 21 17.2 3 12 3 Z M12 4.8 C9 4.8 9 19.2 12 19.2 C15 19.2 15 4.8 12 4.8 Z" fill-rule="evenodd"/><path d="M11 3 H13 V21 H11 Z"/>',
);

sub glyph {
  my ($name, $x, $y, $s, $fill, $rot) = @_;
  my $g = $GLYPH{$name} // die "render.pl: no glyph $name\n";
  my $r = $rot ? sprintf(' rotate(%s 12 12)', f($rot)) : '';
  return sprintf('<g transform="translate(%s %s) scale(%s)%s" fill="%s">%s</g>', f($x), f($y),
    f($s / 24), $r, $fill, $g);
}

# The content of a face: an icon or glyph (left when there is a label too)
# and a label.
sub content {
  my ($w, $h, $ink, %a) = @_;
  my $body = '';
  my $pic = $a{icon} || $a{glyph} || $a{symbol};
  my $lx = 0;
  my $lw = $w;
  if ($pic) {
    my $s = $a{iconsize} // ($a{label} ? $h * 0.62 : $h * 0.7);
    $s = $w * 0.8 if $s > $w * 0.8;
    my $x = $a{label} ? ($a{iconat} // $h * 0.25) : ($w - $s) / 2;
    $x = $w * ($a{iconx}) - $s / 2 if defined $a{iconx};
    my $y = defined $a{icony} ? $h * $a{icony} - $s / 2 : ($h - $s) / 2;
    if ($a{icon}) {
      $body .= icon($a{icon}, $x, $y, $s, $s);
    } elsif ($a{symbol}) {
      $body .= icon($a{symbol}, $x + $s * 0.1, $y + $s * 0.1, $s * 0.8, $s * 0.8, $ink);
    } else {
      $body .= glyph($a{glyph}, $x, $y, $s, $ink, $a{rot});
    }
    if ($a{label}) {
      $lx = $x + $s;
      $lw = $w - $lx;
    }
  }
  $body .= text($a{label}, $lx + $lw / 2, $h / 2, $lw - 8, $h, $ink) if $a{label};
  return $body;
}

# The face colours of a state.
sub state_colours {
  my ($colour, $state) = @_;
  $state //= 'normal';
  my $c = col($colour // 'blue');
  return ($P{pale}, $P{dim}, $P{dim}) if $state eq 'disabled';
  return (lighter($P{amber}, 0.35), darker($P{amber}, 0.05), $P{ink}) if $state eq 'highlighted';
  return (darker($P{amber}, 0.05), lighter($P{amber}, 0.2), $P{ink})
    if $state eq 'pressed' || $state eq 'selected';
  return (lighter($c, 0.22), darker($c, 0.12), inkon($c));
}

# ---- drawings -------------------------------------------------------------

my %DRAW;

$DRAW{fill} = sub {
  my ($w, $h, %a) = @_;
  return "<rect width=\"$w\" height=\"$h\" fill=\"" . col($a{colour}) . '"/>';
};

# A veil over what lies below: every other pixel in its colour, the rest
# left to the pack's transparent colour, so the screen beneath shows dimmed.
$DRAW{veil} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour} // 'night');
  return '<defs><pattern id="v" width="2" height="2" patternUnits="userSpaceOnUse">'
    . "<rect width=\"1\" height=\"1\" fill=\"$c\"/><rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"$c\"/>"
    . '</pattern></defs>'
    . "<rect width=\"$w\" height=\"$h\" fill=\"url(#v)\" shape-rendering=\"crispEdges\"/>";
};

# A column selector: amber bands above and below with the step arrows,
# joined by thin sides, its middle left clear so the value under it shows.
$DRAW{column} = sub {
  my ($w, $h, %a) = @_;
  my $c = $P{amber};
  my $band = $a{band} // 13;
  my $m = $w / 2;
  return rrect(0, 0, $w, $band + 1, 3, "fill=\"$c\"")
    . rrect(0, $h - $band - 1, $w, $band + 1, 3, "fill=\"$c\"")
    . sprintf('<rect x="0" y="%s" width="3" height="%s" fill="%s"/>', $band - 2, $h - 2 * $band + 4, $c)
    . sprintf('<rect x="%s" y="%s" width="3" height="%s" fill="%s"/>', $w - 3, $band - 2,
    $h - 2 * $band + 4, $c)
    . sprintf('<path d="M%s 3 L%s %s L%s %s Z" fill="%s"/>', f($m), f($m - 5), $band - 3, f($m + 5),
    $band - 3, $P{ink})
    . sprintf('<path d="M%s %s L%s %s L%s %s Z" fill="%s"/>', f($m), $h - 3, f($m - 5), $h - $band + 3,
    f($m + 5), $h - $band + 3, $P{ink});
};

# A screen's background: a quiet fall from light to dark.
$DRAW{backdrop} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour} // 'night');
  my $b = '<defs>' . gradient('g', lighter($c, $a{light} // 0.12), darker($c, $a{shade} // 0.2))
    . '</defs>'
    . "<rect width=\"$w\" height=\"$h\" fill=\"url(#g)\"/>";
  $b .= content($w, $h, lighter($c, 0.5), %a, label => $a{label}) if $a{label};
  if ($a{foot}) {    # a dark strip along the bottom, for white words there
    my $fc = col($a{footcolour} // 'band');
    $b .= sprintf('<rect y="%s" width="%s" height="%s" fill="%s"/>', $h - $a{foot}, $w, $a{foot}, $fc)
      . sprintf('<rect y="%s" width="%s" height="1" fill="%s"/>', $h - $a{foot}, $w,
      lighter($fc, 0.45));
  }
  return $b;
};

# A light page for screens whose texts are black on their ground; band=N
# keeps the top N pixels dark for white texts standing there; lift and
# sink lighten its top and darken its foot.
$DRAW{page} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour} // 'paper');
  my $b = '<defs>' . gradient('g', lighter($c, $a{lift} // 0.3), darker($c, $a{sink} // 0.06))
    . '</defs>'
    . "<rect width=\"$w\" height=\"$h\" fill=\"url(#g)\"/>";
  if (my $top = $a{band}) {
    my $d = col($a{dark} // 'band');
    $b .= '<defs>' . gradient('d', lighter($d, 0.15), darker($d, 0.15)) . '</defs>'
      . "<rect width=\"$w\" height=\"$top\" fill=\"url(#d)\"/>"
      . sprintf('<rect y="%s" width="%s" height="1" fill="%s"/>', $top - 1, $w, lighter($d, 0.45));
  }
  return $b;
};

# Title and foot bands: a gradient with a light line at the foot.
$DRAW{band} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour} // 'band');
  my $b = '<defs>' . gradient('g', lighter($c, 0.15), darker($c, 0.15)) . '</defs>'
    . "<rect width=\"$w\" height=\"$h\" fill=\"url(#g)\"/>"
    . sprintf('<rect y="%s" width="%s" height="1" fill="%s"/>', $h - 1, $w, lighter($c, 0.45));
  $b .= content($w, $h, $P{white}, %a) if $a{label} || $a{glyph} || $a{icon};
  return $b;
};

# A framed panel (message frames, tables, pop-ups).
$DRAW{panel} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour} // 'steel');
  my $b = '<defs>' . gradient('g', lighter($c, 0.08), darker($c, 0.1)) . '</defs>'
    . rrect($STROKE / 2, $STROKE / 2, $w - $STROKE, $h - $STROKE, 6,
    "fill=\"url(#g)\" stroke=\"$P{rim}\" stroke-width=\"$STROKE\"");
  if ($a{title}) {    # a title strip in the panel's accent colour
    my $t = col($a{title});
    $b .= rrect(3, 3, $w - 6, 24, 4, "fill=\"$t\"");
  }
  $b .= rrect(2.5, 2.5, $w - 5, $h - 5, 5,
    "fill=\"none\" stroke=\"" . lighter($c, 0.3) . "\" stroke-width=\"1\"");
  return $b;
};

# A button face: rounded, lit from the top, in its state's colours; a half
# keeps square corners on the side it shares.
$DRAW{face} = sub {
  my ($w, $h, %a) = @_;
  my ($top, $bottom, $ink) = state_colours($a{colour}, $a{state});
  $ink = col($a{ink}) if $a{ink} && ($a{state} // 'normal') eq 'normal';
  my $r = $a{radius} // ($h < 20 ? 3 : 5);
  my $s2 = $STROKE / 2;
  my ($x, $fw) = ($s2, $w - $STROKE);
  my $half = $a{half} // '';
  ($fw) = ($fw + $r + 2) if $half eq 'left';
  ($x, $fw) = ($x - $r - 2, $fw + $r + 2) if $half eq 'right';
  my $b = '<defs>' . gradient('g', $top, $bottom) . '</defs>';
  $b .= "<rect width=\"$w\" height=\"$h\" fill=\"" . col($a{bg}) . '"/>' if $a{bg};
  $b .= rrect($x, $s2, $fw, $h - $STROKE, $r,
    "fill=\"url(#g)\" stroke=\"$P{rim}\" stroke-width=\"$STROKE\"");
  # A soft light along the top edge.
  $b .= rrect($x + 1.5, 1.8, $fw - 3, $h * 0.42, $r - 1 > 0 ? $r - 1 : 1,
    'fill="#FFFFFF" fill-opacity="0.16"');
  $b .= sprintf('<rect x="%s" y="0" width="1" height="%s" fill="%s"/>', $w - 1, $h, $P{rim})
    if $half eq 'left';
  $b .= content($w, $h, $ink, %a);
  return $b;
};

# A keyboard key: opaque (the keyboard loads its faces without a
# transparent colour), on the keyboard's ground; `lit` lights one half as
# pressed, `pair` marks the two halves of the previous/next key.
$DRAW{key} = sub {
  my ($w, $h, %a) = @_;
  my $b = "<rect width=\"$w\" height=\"$h\" fill=\"$P{night}\"/>";
  my %f = (%a, bg => undef, radius => 4);
  my ($top, $bottom, $ink) = state_colours($a{colour}, $a{state});
  $b .= $DRAW{face}->($w, $h, %f, label => undef, glyph => undef);
  if ($a{lit}) {
    my ($lt, $lb) = state_colours($a{colour}, 'pressed');
    my $x = $a{lit} eq 'left' ? 0.75 : $w / 2;
    $b .= '<defs>' . gradient('lit', $lt, $lb) . '</defs>'
      . sprintf('<clipPath id="half"><rect x="%s" y="0" width="%s" height="%s"/></clipPath>', f($x), f($w / 2 - 0.75), $h)
      . rrect(0.75, 0.75, $w - 1.5, $h - 1.5, 4, "fill=\"url(#lit)\" stroke=\"$P{rim}\" stroke-width=\"$STROKE\" clip-path=\"url(#half)\"");
  }
  if ($a{pair}) {
    $b .= glyph('left', 1, ($h - 12) / 2, 12, $a{lit} && $a{lit} eq 'left' ? $P{ink} : $ink);
    $b .= glyph('right', $w - 13, ($h - 12) / 2, 12, $a{lit} && $a{lit} eq 'right' ? $P{ink} : $ink);
    $b .= sprintf('<rect x="%s" y="4" width="1" height="%s" fill="%s"/>', f($w / 2 - 0.5), $h - 8, $P{rim});
  } else {
    $b .= content($w, $h, $ink, %a);
  }
  return $b;
};

# A list row or choice row: flat, a divider at its foot.
$DRAW{row} = sub {
  my ($w, $h, %a) = @_;
  my ($top, $bottom, $ink) = state_colours($a{colour} // 'steel', $a{state});
  my $b = '<defs>' . gradient('g', $top, $bottom) . '</defs>'
    . "<rect width=\"$w\" height=\"$h\" fill=\"url(#g)\"/>"
    . sprintf('<rect y="%s" width="%s" height="1" fill="%s"/>', $h - 1, $w, $P{rim});
  $b .= content($w, $h, $ink, %a) if $a{label} || $a{glyph} || $a{icon} || $a{symbol};
  return $b;
};

# A notebook tab: rounded on top only.
$DRAW{tab} = sub {
  my ($w, $h, %a) = @_;
  my ($top, $bottom, $ink) = state_colours($a{colour} // 'steel', $a{state});
  my $s2 = $STROKE / 2;
  my $b = '<defs>' . gradient('g', $top, $bottom) . '</defs>'
    . rrect($s2, $s2, $w - $STROKE, $h + 8, 6,
    "fill=\"url(#g)\" stroke=\"$P{rim}\" stroke-width=\"$STROKE\"");
  $b .= content($w, $h, $ink, %a);
  return $b;
};

# A sliding panel's ground: its body in `ground` under a clear strip
# `tab` pixels high (the map's scale shows there), with the handle at the
# top right pointing the way the next tap slides it.
$DRAW{handle} = sub {
  my ($w, $h, %a) = @_;
  my $th = $a{tab} // 18;
  my $tw = $a{width} // 56;
  my $c = col($a{colour} // 'band');
  my $x = $w - $tw - 4;
  my $s2 = $STROKE / 2;
  my $b = '<defs>' . gradient('g', lighter($c, 0.2), $c) . '</defs>'
    . sprintf('<rect y="%s" width="%s" height="%s" fill="%s"/>', $th, $w, $h - $th,
    col($a{ground} // 'paper'))
    . sprintf('<rect y="%s" width="%s" height="1" fill="%s"/>', $th, $w, $P{rim})
    . sprintf('<clipPath id="tab"><rect x="0" y="0" width="%s" height="%s"/></clipPath>', $w, $th)
    . rrect($x, $s2, $tw, $th + 8, 5,
    "fill=\"url(#g)\" stroke=\"$P{rim}\" stroke-width=\"$STROKE\" clip-path=\"url(#tab)\"");
  $b .= glyph($a{glyph} // "up", $x + ($tw - $th) / 2, 0.5, $th, $P{white});
  return $b;
};

# A volume step's picture: a loudspeaker over four bars rising to the
# right, the first `level` of them filled; lit when highlighted.
$DRAW{volume} = sub {
  my ($w, $h, %a) = @_;
  my $lit = ($a{state} // '') eq 'highlighted';
  my $b = $DRAW{face}->($w, $h, colour => $a{colour} // 'steel', state => $lit ? 'highlighted' : 'normal');
  my $ink = $lit ? $P{ink} : $P{white};
  my $gs = $w * 0.6;
  $b .= glyph('sound', ($w - $gs) / 2, 6, $gs, $ink);
  my $level = $a{level} // 4;
  my ($x0, $bw, $gap) = (6, ($w - 12 - 3 * 3) / 4, 3);
  my $foot = $h - 8;
  my $room = $foot - ($gs + 12);
  for my $i (0 .. 3) {
    my $bh = $room * ($i + 1) / 4;
    my $x = $x0 + $i * ($bw + $gap);
    my $fill = $i < $level ? ($lit ? $P{green} : $P{sky}) : 'none';
    $b .= rrect($x, $foot - $bh, $bw, $bh, 1.5,
      "fill=\"$fill\" stroke=\"$ink\" stroke-width=\"1\"");
  }
  return $b;
};

# An icon on a clear ground, on a round badge when `badge` is given.
$DRAW{icon} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w < $h ? $w : $h;
  my $b = $a{bg} ? "<rect width=\"$w\" height=\"$h\" fill=\"" . col($a{bg}) . '"/>' : '';
  my $ink = col($a{ink} // 'white');
  if ($a{badge}) {
    my $c = col($a{badge});
    if (($a{state} // '') eq 'focused') {
      $b .= sprintf('<circle cx="%s" cy="%s" r="%s" fill="%s"/>', f($w / 2), f($h / 2), f($s / 2),
        $P{amber});
      $b .= sprintf('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="1"/>', f($w / 2),
        f($h / 2), f($s / 2 - 2), $c, $P{rim});
    } else {
      $b .= sprintf('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>',
        f($w / 2), f($h / 2), f($s / 2 - $STROKE / 2), $c, $P{rim}, $STROKE);
    }
  } elsif (($a{state} // '') eq 'focused') {
    $b .= rrect(0, 0, $w, $h, 3, "fill=\"$P{amber}\"");
  }
  my $pad = $s * ($a{pad} // ($a{badge} ? 0.22 : 0.04));
  my $is = $s - 2 * $pad;
  my ($x, $y) = (($w - $is) / 2, ($h - $is) / 2);
  if ($a{src}) {
    $b .= icon($a{src}, $x, $y, $is, $is, $a{badge} || $a{ink} ? $ink : undef);
  } elsif ($a{glyph}) {
    $b .= glyph($a{glyph}, $x, $y, $is, $ink);
  }
  $b .= text($a{label}, $w / 2, $h / 2, $w * 0.8, $h * 0.8, $ink) if $a{label};
  return $b;
};

# The mask of a picture of the window kit's res.dat: another drawing
# (`of`, with the same arguments but no ground) white where it covers,
# black where it is clear, grey along its soft edges.
$DRAW{mask} = sub {
  my ($w, $h, %a) = @_;
  my $of = delete $a{of};
  die "render.pl: a mask of what?\n" unless $of && $DRAW{$of} && $of ne 'mask';
  my $inner = $DRAW{$of}->($w, $h, %a, bg => undef);
  return '<defs><filter id="mask" x="0" y="0" width="1" height="1">'
    . '<feColorMatrix type="matrix" values="0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 0"/></filter>'
    . "</defs><rect width=\"$w\" height=\"$h\" fill=\"#000000\"/>"
    . "<g filter=\"url(#mask)\">$inner</g>";
};

# A unit symbol or short mark: its text, clear around it.
$DRAW{unit} = sub {
  my ($w, $h, %a) = @_;
  my $t = $a{text};
  # The ink of the data fields' values, ringed in paper: the data fields
  # are light, the speedometer's page dark, and one image serves both.
  my $ink = col($a{ink});
  # As tall as the box allows with room for descenders ("mph"); a long
  # symbol is narrowed, and made smaller only past half its width: below
  # about 8 pixels the key drops most of a glyph's anti-aliased ink.
  # Advances of the bold condensed face in ems: an even 0.6 left the wide
  # "m" of "mph" and "km/h" past the image's edges ("nph").
  my %em = (m => 0.87, M => 0.89, w => 0.8, W => 0.95, '/' => 0.34, i => 0.31, l => 0.31,
    t => 0.43, f => 0.39, r => 0.45);
  my $ems = 0;
  $ems += $em{$_} // 0.62 for split //, $t;
  my $size = $h * 0.78;
  my $sx = 1;
  my $natural = $size * $ems;
  if ($natural > $w - 2) {
    $sx = ($w - 2) / $natural;
    if ($sx < 0.5) {
      $size *= $sx / 0.5;
      $sx = 0.5;
      $natural = $size * $ems;
    }
  }
  my $weight = 'bold';
  # Placed from its start: rsvg-convert centres an anchored text by its
  # unscaled width, which under the narrowing put the symbol's left off the
  # image.
  return sprintf('<g transform="scale(%s 1)"><text x="%s" y="%s" '
      . 'font-family="DejaVu Sans Condensed" font-weight="%s" font-size="%s" fill="%s" '
      . 'stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke">%s</text></g>',
    f($sx), f(($w / $sx - $natural) / 2), f($h * 0.5 + $size * 0.34), $weight, f($size), $ink,
    $P{paper}, f(1.5), esc($t));
};

# The map's position marker: an arrowhead turned to the heading. The map's
# marks use the palette's paper for their light parts: pure white is the
# streets' colour.
$DRAW{marker} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w / 24;
  return sprintf('<g transform="scale(%s) rotate(%s 12 12)">'
      . '<path d="M12 1.5 L20.5 21 L12 16.5 L3.5 21 Z" fill="%s" stroke="%s" stroke-width="%s" '
      . 'stroke-linejoin="round"/></g>', f($s), f($a{heading}), $P{red}, $P{paper}, $STROKE);
};

# The map's cursor: a ring with cross hairs and, given `dir`, a tick
# towards the direction from the current position.
$DRAW{cursor} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w / 24;
  my $ring = '<circle cx="12" cy="12" r="7" fill="none" stroke="%s" stroke-width="%s"/>';
  my $b = sprintf('<g transform="scale(%s)">', f($s));
  $b .= sprintf($ring, $P{paper}, 4) . sprintf($ring, $P{ink}, 2);
  for my $d ('M12 1 V8', 'M12 16 V23', 'M1 12 H8', 'M16 12 H23') {
    $b .= "<path d=\"$d\" stroke=\"$P{paper}\" stroke-width=\"3.5\"/>"
      . "<path d=\"$d\" stroke=\"$P{ink}\" stroke-width=\"1.5\"/>";
  }
  $b .= sprintf('<g transform="rotate(%s 12 12)"><path d="M12 2.5 L15 7 H9 Z" fill="%s" '
      . 'stroke="%s" stroke-width="1"/></g>', f($a{dir}), $P{red}, $P{paper})
    if defined $a{dir};
  return $b . '</g>';
};

# North arrows: a needle with its letter, turned by the angle. Sets: true
# north (a star over the letter), magnetic ("M"), grid ("G"), and the fixed
# arrow of a north-up map.
$DRAW{north} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w / 24;
  my $kind = $a{kind} // 'true';
  my $letter = {true => 'N', magnetic => 'M', grid => 'N', fixed => 'N'}->{$kind};
  my $tip = {true => $P{red}, magnetic => $P{blue}, grid => $P{green}, fixed => $P{red}}->{$kind};
  my $b = sprintf('<g transform="scale(%s)"><circle cx="12" cy="12" r="11" fill="%s" '
      . 'stroke="%s" stroke-width="1"/>', f($s), $P{paper}, $P{rim});
  $b .= sprintf('<g transform="rotate(%s 12 12)"><path d="M12 2 L16 12 H8 Z" fill="%s"/>'
      . '<path d="M12 22 L16 12 H8 Z" fill="%s"/></g>', f($a{angle} // 0), $tip, $P{grey});
  $b .= text($letter, 12, 12.5, 9, 10, $P{paper}, size => 8);
  $b .= sprintf('<circle cx="19.5" cy="4.5" r="2.5" fill="%s"/>', $P{amber}) if $kind eq 'true';
  return $b . '</g>';
};

# The compass dial: a dark face inside its rim and a hub. It is drawn
# upright; the program turns the rest with the heading: the white ticks
# between the 30-degree marks in the face's outer band, the marks
# themselves, the cardinal marks and their letters.
$DRAW{rose} = sub {
  my ($w, $h) = @_;
  my ($cx, $cy, $r) = ($w / 2, $h / 2, ($w < $h ? $w : $h) / 2);
  my $b = sprintf('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="3"/>', f($cx), f($cy),
    f($r - 1.5), $P{steel}, $P{rim});
  $b .= sprintf('<circle cx="%s" cy="%s" r="%s" fill="%s"/>', f($cx), f($cy), f($r - 13), $P{band});
  $b .= sprintf('<circle cx="%s" cy="%s" r="3" fill="%s"/>', f($cx), f($cy), $P{grey});
  return $b;
};

# A pointer up the middle, clear around it.
$DRAW{needle} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour});
  my $waist = $h * 2 / 3;
  return sprintf('<path d="M%s 1 L%s %s L%s %s L%s %s Z" fill="%s" stroke="%s" stroke-width="%s" '
      . 'stroke-linejoin="round"/>', f($w / 2), f($w - 1), f($waist), f($w / 2), f($h - 1), 1, f($waist),
    $c, $P{rim}, $STROKE);
};

# A round mark, optionally with a letter.
$DRAW{disc} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour});
  my $r = ($w < $h ? $w : $h) / 2;
  my $b = sprintf('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="1"/>', f($w / 2),
    f($h / 2), f($r - 0.5), $c, $P{rim});
  $b .= text($a{label}, $w / 2, $h / 2, $w * 0.8, $h * 0.9, inkon($c), size => $h * 0.7)
    if $a{label};
  return $b;
};

# The GPS sky plot: rings at the horizon, 45 degrees and overhead.
$DRAW{sky} = sub {
  my ($w, $h, %a) = @_;
  my $bg = col($a{fix} ? 'band' : 'night');
  my ($cx, $cy) = ($w / 2, $h / 2);
  my $r = ($w < $h ? $w : $h) / 2 - 4;
  my $line = $a{fix} ? $P{green} : $P{grey};
  my $b = "<rect width=\"$w\" height=\"$h\" fill=\"$bg\"/>";
  for my $k (1, 0.5) {
    $b .= sprintf('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>', f($cx),
      f($cy), f($r * $k), $line, $STROKE);
  }
  $b .= sprintf('<path d="M%s %s H%s M%s %s V%s" stroke="%s" stroke-width="1"/>', f($cx - $r), f($cy),
    f($cx + $r), f($cx), f($cy - $r), f($cy + $r), $line);
  $b .= text('N', $cx, $cy - $r + 6, 10, 10, $P{white}, size => 9);
  return $b;
};

# Battery levels 0-5 for the shell.
$DRAW{battery} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w / 24;
  my $lv = $a{level};
  my $fill = $lv <= 1 ? $P{red} : $lv == 2 ? $P{amber} : $P{green};
  my $b = sprintf('<g transform="scale(%s)"><rect x="2" y="7" width="18" height="10" rx="2" '
      . 'fill="%s" stroke="%s" stroke-width="%s"/><rect x="20" y="10" width="2.5" height="4" fill="%s"/>',
    f($s), $P{ink}, $P{white}, $STROKE, $P{white});
  $b .= sprintf('<rect x="4" y="9" width="%s" height="6" fill="%s"/>', f(14 * $lv / 5), $fill) if $lv;
  return $b . '</g>';
};

# The progress indicator's frames: twelve dots, the lit one moving round.
$DRAW{spinner} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w / 24;
  my $b = sprintf('<g transform="scale(%s)">', f($s));
  for my $k (0 .. 15) {
    my $age = ($a{frame} - $k) % 16;
    my $c = $age == 0 ? $P{amber} : $age < 4 ? mix($P{amber}, $P{steel}, $age / 4) : $P{steel};
    $b .= sprintf('<circle cx="12" cy="3" r="1.8" fill="%s" transform="rotate(%s 12 12)"/>', $c,
      f($k * 22.5));
  }
  return $b . '</g>';
};

# A check box, ticked or not.
$DRAW{checkbox} = sub {
  my ($w, $h, %a) = @_;
  my $s = $w / 24;
  my $b = sprintf('<g transform="scale(%s)"><rect x="3" y="3" width="18" height="18" rx="3" fill="%s" '
      . 'stroke="%s" stroke-width="%s"/>', f($s), $P{white}, $P{rim}, $STROKE);
  $b .= glyph('check', 4, 4, 16, $P{green}) if $a{on};
  return $b . '</g>';
};

# A level segment.
$DRAW{segment} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour} // 'green');
  return rrect(1, 1, $w - 2, $h - 2, 2, "fill=\"$c\" stroke=\"$P{rim}\" stroke-width=\"1\"");
};

# The shell's splash: the day's sky over a hill line, the program's name.
$DRAW{splash} = sub {
  my ($w, $h, %a) = @_;
  my $b = '<defs>' . gradient('g', $P{blue}, $P{night}) . '</defs>'
    . "<rect width=\"$w\" height=\"$h\" fill=\"url(#g)\"/>";
  $b .= sprintf('<path d="M0 %s C60 %s 120 %s 240 %s V%s H0 Z" fill="%s"/>', f($h * 0.72), f($h * 0.6),
    f($h * 0.8), f($h * 0.66), $h, $P{moss});
  $b .= text($a{label}, $w / 2, $h * 0.38, $w * 0.8, 40, $P{white});
  $b .= text($a{sub}, $w / 2, $h * 0.48, $w * 0.8, 20, $P{sky}, weight => 'normal') if $a{sub};
  return $b;
};

# A test card: colour bars, or a tone's waves.
$DRAW{testcard} = sub {
  my ($w, $h, %a) = @_;
  my @bars = map { col($_) } qw(white amber teal green violet red blue ink);
  my $n = $a{n} // 1;
  my $b = '';
  my $bw = $w / @bars;
  for my $i (0 .. $#bars) {
    $b .= sprintf('<rect x="%s" width="%s" height="%s" fill="%s"/>', f($i * $bw), f($bw + 0.5), $h,
      $bars[($i + $n - 1) % @bars]);
  }
  $b .= text($n, $w / 2, $h / 2, 60, 60, $P{white}) . '';
  return $b;
};

# Colour swatch frames (the swatch's colour is drawn by the widget).
$DRAW{swatch} = sub {
  my ($w, $h, %a) = @_;
  my $c = ($a{state} // '') eq 'pressed' ? $P{amber} : $P{white};
  return rrect(1, 1, $w - 2, $h - 2, 4, "fill=\"$P{grey}\" stroke=\"$c\" stroke-width=\"2\"")
    . rrect(4, 4, $w - 8, $h - 8, 2, "fill=\"none\" stroke=\"$P{rim}\" stroke-width=\"1\"");
};

# A map pin in a colour with a glyph or letter (the map's special symbols).
$DRAW{pin} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour});
  my $s = $w / 24;
  my $b = sprintf('<g transform="scale(%s)"><path d="M12 23 C12 23 3.5 14.5 3.5 9 C3.5 4.3 7.3 1 12 1 '
      . 'C16.7 1 20.5 4.3 20.5 9 C20.5 14.5 12 23 12 23 Z" fill="%s" stroke="%s" stroke-width="%s"/>',
    f($s), $c, $P{white}, $STROKE);
  $b .= $a{glyph} ? glyph($a{glyph}, 6.5, 3.5, 11, $P{white}) : text($a{label}, 12, 9, 11, 11, $P{white}, size => 9);
  return $b . '</g>';
};

# A geocache type: a box in the type's colour with its mark.
$DRAW{cache} = sub {
  my ($w, $h, %a) = @_;
  my $c = col($a{colour});
  my $b = '';
  $b .= rrect(0, 0, $w, $h, 3, "fill=\"$P{amber}\"") if ($a{state} // '') eq 'focused';
  $b .= rrect(2, 2, $w - 4, $h - 4, 3, "fill=\"$c\" stroke=\"$P{rim}\" stroke-width=\"1\"");
  $b .= text($a{label}, $w / 2, $h / 2, $w - 5, $h - 4, inkon($c), size => $h * 0.6);
  return $b;
};

# ---- the manifests --------------------------------------------------------

my %appSize;
open(my $am, '<', $appManifest) or die "render.pl: cannot read $appManifest\n";
while (<$am>) {
  $appSize{$1} = [$2, $3] if /^image\s+(\d+)\s+(\d+)\s+(\d+)\s/;
}
close $am;

open(my $in, '<', $artManifest) or die "render.pl: cannot read $artManifest\n";
my (@jobs, %seen);
my $line = 0;
while (my $l = <$in>) {
  ++$line;
  next if $l =~ /^\s*(#|$)/;
  chomp $l;
  my ($pack, $key, $rest) = $l =~ /^(\w+)\s+(\S+)\s+(.*)$/ or die "render.pl: line $line: no pack and key\n";
  my ($w, $h);
  if ($rest =~ s/^(\d+)x(\d+)\s+//) {
    ($w, $h) = ($1, $2);
  } elsif ($pack eq 'app' && $appSize{$key}) {
    ($w, $h) = @{$appSize{$key}};
  } else {
    die "render.pl: line $line: no size for $pack $key\n";
  }
  my ($drawing, $args) = $rest =~ /^(\w+)\s*(.*)$/;
  die "render.pl: line $line: unknown drawing\n" unless $drawing && $DRAW{$drawing};
  my %a;
  while ($args =~ /(\w+)=("([^"]*)"|\S+)/g) {
    $a{$1} = defined $3 ? $3 : $2;
  }
  die "render.pl: line $line: $pack $key given twice\n" if $seen{"$pack/$key"}++;
  my $set = 'own';
  for my $v (values %a) {
    $set = $1 if $v =~ m{^(tango|osm)/};
  }
  push @jobs, [$pack, $key, $w, $h, $drawing, \%a, $set, $l];
}
close $in;

my %made;
make_path($out) unless -d $out;
open(my $index, '>', "$out/index.tsv.new") or die "render.pl: cannot write $out\n";
for my $j (@jobs) {
  my ($pack, $key, $w, $h, $drawing, $a, $set) = @$j;
  (my $file = $key) =~ s/\.(bmp|png)$//i;
  my $svgDir = "$out/svg/$pack";
  my $pngDir = "$out/$pack";
  for my $d ($svgDir, $pngDir) { make_path($d) unless $made{$d}++ }
  my $body = $DRAW{$drawing}->($w, $h, %$a);
  my $svg = qq{<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" }
    . qq{width="$w" height="$h" viewBox="0 0 $w $h">$body</svg>\n};
  open(my $fh, '>', "$svgDir/$file.svg") or die "render.pl: cannot write $svgDir/$file.svg\n";
  print $fh $svg;
  close $fh;
  system($rsvg, '-w', $w, '-h', $h, '-o', "$pngDir/$file.png", "$svgDir/$file.svg") == 0
    or die "render.pl: $rsvg failed on $pack $key\n";
  print $index join("\t", $pack, $key, $w, $h, $set, $drawing), "\n";
}
close $index;
rename("$out/index.tsv.new", "$out/index.tsv") or die "render.pl: cannot write $out/index.tsv\n";
