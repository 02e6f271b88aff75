// A file picker drawn as a label (its input hidden) is reached with Tab and opened with Enter or
// Space, as a button is.
export function pickerKeys(label) {
  label.tabIndex = 0;
  label.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    label.querySelector('input').click();
  });
  return label;
}
