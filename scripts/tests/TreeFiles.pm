# Helpers of the tree-check tests: write a file of a small tree, run a
# check script over a tree.
package TreeFiles;
use strict;
use warnings;
use File::Path qw(make_path);
use File::Basename qw(dirname);
use Exporter 'import';
our @EXPORT_OK = qw(put run_check);

sub put {
  my ($root, $rel, $text) = @_;
  make_path(dirname("$root/$rel"));
  open(my $fh, '>', "$root/$rel") or die "$rel: $!";
  print $fh $text;
  close $fh;
}

# The script's exit code and its output.
sub run_check {
  my ($script, $root) = @_;
  my $out = `perl "$script" "$root" 2>&1`;
  return ($? >> 8, $out);
}

1;
