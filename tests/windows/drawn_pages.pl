#!/usr/bin/perl
# The pages of a print job drawn through a printer device context, as wine's PostScript driver
# hands them to the print scheduler, read back with Ghostscript on sheets of the queue's media
# (WIDTH x HEIGHT points); the printable area is the one the job names (its %%BoundingBox).
#
#   drawn_pages.pl text REPORT JOB WIDTH HEIGHT
#     The job's text (Ghostscript's text output device) against the report command's page text:
#     one page for each sheet, holding the lines of the sheet with something on them, in order and
#     whole; each line at one left margin, on one grid of 66 line positions inside the printable
#     area, the same for every page; every character inside it.
#   drawn_pages.pl rule JOB WIDTH HEIGHT
#     Page 1 rendered at 100 dpi: the widest run of ink on a row (its rule of 80 underscores) is one
#     unbroken line from the left margin to at most the right edge of the printable area, and all
#     the page's ink is inside that area (to a pixel).
#
# Prints what it measured, a line "FAIL: ..." for each fault; exit status 1 when there is one.
use strict;
use warnings;

my $mode = shift // '';
my $failures = 0;
sub fail { print "FAIL: $_[0]\n"; $failures++; }

sub read_file {
  my ($path) = @_;
  open(my $in, '<:raw', $path) or die "cannot read $path\n";
  local $/;
  return scalar <$in>;
}

# The printable area of the job, in points from the sheet's top left corner: left, top, right, bottom.
sub printable_area {
  my ($job, $height) = @_;
  my ($l, $b, $r, $t) = read_file($job) =~ /^%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+)/m
    or die "$job names no bounding box\n";
  return ($l, $height - $t, $r, $height - $b);
}

sub ghostscript {
  my ($job, $width, $height, @device) = @_;
  open(my $gs, '-|', 'gs', '-q', '-dNOPAUSE', '-dBATCH', '-dSAFER', "-dDEVICEWIDTHPOINTS=$width",
       "-dDEVICEHEIGHTPOINTS=$height", '-dFIXEDMEDIA', @device, $job) or die "cannot run gs\n";
  binmode $gs;
  local $/;
  my $out = <$gs>;
  close $gs or die "gs failed on $job\n";
  return $out;
}

my %entity = (amp => '&', lt => '<', gt => '>', quot => '"', apos => "'");
sub character {
  my ($c) = @_;
  $c =~ s/&#x([0-9a-fA-F]+);/chr(hex $1)/ge;
  $c =~ s/&#(\d+);/chr($1)/ge;
  $c =~ s/&(\w+);/$entity{$1}/ge;
  # The font draws the blank and the no-break space with one glyph, and the hyphen and the soft
  # hyphen with one: the driver names them by the second.
  $c =~ tr/\x{a0}\x{ad}/ -/;
  return $c;
}

sub check_text {
  my ($report, $job, $width, $height) = @_;
  my ($left, $top, $right, $bottom) = printable_area($job, $height);
  fail("the job is not PostScript") unless read_file($job) =~ /^%!PS/;
  my $text = read_file($report);
  utf8::decode($text);
  my @sheets;
  for my $sheet (split /\f/, $text, -1) {
    my @lines = split /\n/, $sheet, -1;
    push @sheets, [map { [$_, $lines[$_]] } grep { length $lines[$_] } 0 .. $#lines];
    fail(sprintf "sheet %d of the report has %d lines", scalar @sheets, scalar @lines) if @lines > 66;
  }
  my $drawn = ghostscript($job, $width, $height, '-sDEVICE=txtwrite', '-dTextFormat=0', '-sOutputFile=-');
  utf8::decode($drawn);
  my @pages;
  for my $page (split /<page>/, $drawn) {
    my %rows;
    while ($page =~ /<char bbox="(-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+)" c="([^"]*)"\/>/g) {
      push @{$rows{$2}}, [$1, $3, character($5)];
    }
    next unless %rows;
    push @pages, [map { my @c = sort { $a->[0] <=> $b->[0] } @{$rows{$_}}; [$_, \@c] } sort { $a <=> $b } keys %rows];
  }
  fail(sprintf "%d pages for %d sheets", scalar @pages, scalar @sheets) if @pages != @sheets;

  # The line grid, from page 1's first and last lines: the line number of each comes from the report.
  my ($first, $last) = ($pages[0][0], $pages[0][-1]);
  my ($first_line, $last_line) = ($sheets[0][0][0], $sheets[0][-1][0]);
  my $pitch = ($last->[0] - $first->[0]) / ($last_line - $first_line);
  my $origin = $first->[0] - $first_line * $pitch;
  my $margin = $first->[1][0][0];
  my ($widest, $rightmost) = (0, 0);
  my $shown = 0;
  for my $p (0 .. $#pages) {
    my @lines = @{$pages[$p]};
    my @expected = @{$sheets[$p] // []};
    fail(sprintf "page %d holds %d lines, its sheet %d", $p + 1, scalar @lines, scalar @expected)
      if @lines != @expected;
    for my $k (0 .. ($#lines < $#expected ? $#lines : $#expected)) {
      my ($y, $chars) = @{$lines[$k]};
      my ($number, $want) = @{$expected[$k]};
      my $got = join '', map { $_->[2] } @$chars;
      my $where = sprintf "page %d line %d", $p + 1, $number + 1;
      if ($got ne $want) {
        fail("$where reads \"$got\", the report's \"$want\"") if $shown++ < 5;
        next;
      }
      fail(sprintf "$where stands at %.1f pt, its grid position at %.1f pt", $y, $origin + $number * $pitch)
        if abs($y - ($origin + $number * $pitch)) > 1.0;
      fail(sprintf "$where starts at %.1f pt, the margin is at %.1f pt", $chars->[0][0], $margin)
        if abs($chars->[0][0] - $margin) > 1.0;
      for my $c (@$chars) {
        fail(sprintf "$where: a character at %.1f..%.1f pt, outside the printable %d..%d", $c->[0], $c->[1], $left, $right)
          if $c->[0] < $left - 1 || $c->[1] > $right + 1;
      }
      $rightmost = $chars->[-1][1] if $chars->[-1][1] > $rightmost;
      $widest = @$chars if @$chars > $widest;
    }
  }
  my ($line_1, $line_66) = ($origin, $origin + 65 * $pitch);
  fail(sprintf "line 1 stands at %.1f pt, above the printable area's top at %d", $line_1, $top) if $line_1 < $top;
  fail(sprintf "line 66 would stand at %.1f pt, below the printable area's bottom at %d", $line_66, $bottom)
    if $line_66 > $bottom;
  printf "%d pages for %d sheets; lines %.2f pt apart, 66 positions from %.1f to %.1f pt (printable %d..%d); "
    . "every line from %.1f pt, the longest (%d characters) to %.1f pt (printable %d..%d)\n",
    scalar @pages, scalar @sheets, $pitch, $line_1, $line_66, $top, $bottom, $margin, $widest, $rightmost,
    $left, $right;
}

sub check_rule {
  my ($job, $width, $height) = @_;
  my ($left, $top, $right, $bottom) = map { $_ * 100 / 72 } printable_area($job, $height);
  my $image = ghostscript($job, $width, $height, '-sDEVICE=pbmraw', '-r100', '-dFirstPage=1', '-dLastPage=1',
                          '-sOutputFile=-');
  $image =~ s/^P4\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s//s or die "no image of page 1\n";
  my ($w, $h) = ($1, $2);
  my $row_bytes = int(($w + 7) / 8);
  my ($best, $best_row, $best_from) = (0, -1, 0);
  my ($ink_top, $ink_bottom, $ink_left, $ink_right) = ($h, -1, $w, -1);
  for my $y (0 .. $h - 1) {
    my $row = substr(unpack('B*', substr($image, $y * $row_bytes, $row_bytes)), 0, $w);
    my $from = index $row, '1';
    next if $from < 0;
    $ink_top = $y if $y < $ink_top;
    $ink_bottom = $y;
    $ink_left = $from if $from < $ink_left;
    my $to = rindex $row, '1';
    $ink_right = $to if $to > $ink_right;
    while ($row =~ /(1+)/g) {
      ($best, $best_row, $best_from) = (length $1, $y, $-[1]) if length $1 > $best;
    }
  }
  my $best_to = $best_from + $best;  # the right edge of its last pixel
  printf "page 1 at 100 dpi: its rule on row %d from %d to %d px, the printable area %.1f..%.1f px wide "
    . "and %.1f..%.1f px high; all ink within %d..%d x %d..%d px\n",
    $best_row, $best_from, $best_to, $left, $right, $top, $bottom, $ink_left, $ink_right + 1, $ink_top,
    $ink_bottom + 1;
  fail(sprintf "the rule starts at %d px, left of the printable area at %.1f", $best_from, $left)
    if $best_from < $left - 1;
  fail(sprintf "the rule ends at %d px, right of the printable area at %.1f", $best_to, $right) if $best_to > $right + 1;
  fail(sprintf "the longest unbroken line is %d px, not 80 columns across the printable %.1f", $best, $right - $left)
    if $best < 0.9 * ($right - $left);
  fail("ink outside the printable area")
    if $ink_left < $left - 1 || $ink_right + 1 > $right + 1 || $ink_top < $top - 1 || $ink_bottom + 1 > $bottom + 1;
}

if ($mode eq 'text' && @ARGV == 4) {
  check_text(@ARGV);
} elsif ($mode eq 'rule' && @ARGV == 3) {
  check_rule(@ARGV);
} else {
  die "usage: drawn_pages.pl text REPORT JOB WIDTH HEIGHT | rule JOB WIDTH HEIGHT\n";
}
exit($failures ? 1 : 0);
