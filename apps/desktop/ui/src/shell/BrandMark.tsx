import darkMark from '../assets/quarvelin-mark-dark-96.png';
import lightMark from '../assets/quarvelin-mark-light-96.png';
import type { Theme } from '../styles/theme';

export function BrandMark({ theme }: { theme: Theme }) {
  return (
    <img
      className="brand-mark-img"
      src={theme === 'dark' ? darkMark : lightMark}
      alt=""
      width={56}
      height={56}
      draggable={false}
      decoding="async"
    />
  );
}
